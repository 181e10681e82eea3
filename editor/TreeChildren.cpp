/*
 * Works on the children of the processor's live state tree, found by type. Single calls write or
 * read one child, while take and restore form a pair around a tentative edit: take copies the
 * child's two properties beforehand, and restore later writes that copy back. Adding or removing a
 * whole child bypasses the undo manager.
 */
#include "TreeChildren.h"

namespace TreeChildren
{
    namespace
    {
        const juce::Identifier idProperty ("id"), valueProperty ("value");

        // A void value stands for a property that was missing when the snapshot was taken, so it
        // is removed; setting it would leave the property present but void.
        void setOrRemove (juce::ValueTree& child, const juce::Identifier& name, const juce::var& value, juce::UndoManager* undo)
        {
            if (value.isVoid())
                child.removeProperty (name, undo);
            else
                child.setProperty (name, value, undo);
        }
    }

    void setIdAndValue (GrendalAudioProcessor& processor, const juce::Identifier& type,
                        const juce::var& id, const juce::var& value)
    {
        const juce::ScopedLock lock (processor.getStateLock());

        // A ValueTree is a reference to shared data, so edits through this handle reach the live
        // tree.
        auto child = processor.treeState.state.getOrCreateChildWithName (type, nullptr);
        child.setProperty (idProperty, id, &processor.undoManager);
        child.setProperty (valueProperty, value, &processor.undoManager);
    }

    juce::var getProperty (GrendalAudioProcessor& processor, const juce::Identifier& type,
                           const juce::Identifier& property, bool* exists)
    {
        const juce::ScopedLock lock (processor.getStateLock());

        // A lookup that creates nothing, so reading cannot change the state.
        const auto child = processor.treeState.state.getChildWithName (type);

        if (exists != nullptr)
            *exists = child.isValid();

        return child.isValid() ? child.getProperty (property) : juce::var();
    }

    Snapshot take (GrendalAudioProcessor& processor, const juce::Identifier& type)
    {
        const juce::ScopedLock lock (processor.getStateLock());

        Snapshot snapshot;
        snapshot.type = type;

        if (const auto child = processor.treeState.state.getChildWithName (type); child.isValid())
        {
            snapshot.existed = true;
            snapshot.id = child.getProperty (idProperty);
            snapshot.value = child.getProperty (valueProperty);
        }

        return snapshot;
    }

    void restore (GrendalAudioProcessor& processor, const Snapshot& snapshot)
    {
        const juce::ScopedLock lock (processor.getStateLock());

        auto root = processor.treeState.state;
        auto child = root.getChildWithName (snapshot.type);

        // The child appeared after the snapshot, so it goes whole, with any properties the
        // snapshot doesn't cover.
        if (! snapshot.existed)
        {
            if (child.isValid())
                root.removeChild (child, nullptr);

            return;
        }

        // Removed since the snapshot: an empty child is made first, then filled below.
        if (! child.isValid())
            child = root.getOrCreateChildWithName (snapshot.type, nullptr);

        setOrRemove (child, idProperty, snapshot.id, &processor.undoManager);
        setOrRemove (child, valueProperty, snapshot.value, &processor.undoManager);
    }
}
