#include "UserStateEdit.h"
#include "StateBlock.h"

UserStateEdit::UserStateEdit (GrendalAudioProcessor& p)
    : processor (p), before (nonParameterState (p))
{
}

UserStateEdit::~UserStateEdit()
{
    // An action that came to nothing (the same target picked again, a preset
    // reloaded as it stands) leaves the project as it was.
    if (nonParameterState (processor) != before)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

juce::String UserStateEdit::nonParameterState (GrendalAudioProcessor& processor)
{
    // What a save writes, not the live tree alone: a save also writes what the
    // message thread has yet to add to the tree.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = StateBlock::readXml (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return {};

    // A PARAM child that names no parameter is no parameter's: it stays.
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->hasTagName ("PARAM") && processor.treeState.getParameter (child->getStringAttribute ("id")) != nullptr)
            xml->removeChildElement (child, true);

        child = next;
    }

    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
