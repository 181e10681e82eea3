#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// A ComboBox reports nothing when the user picks the item that is already
// selected, yet picking it again must act (reload the preset, store the
// target). The selected item alone carries an action that reports the pick;
// every other item reports through the box as usual. Called whenever the
// selection changes, so the action follows the selected item.
template <typename Report>
void armSelectedItemAction (juce::ComboBox& combo, Report&& report)
{
    const auto id = combo.getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (*combo.getRootMenu()); iterator.next();)
    {
        auto& item = iterator.getItem();

        if (item.itemID == id && id != 0)
            item.setAction (report);
        else
            item.setAction (nullptr);
    }
}
