/*
 * Gives a screen reader its view of a pattern lamp. The handler offers press and toggle, both
 * ending in triggerClick, and a value object puts the lamp's state into words. Both keep a
 * reference to the button and read its toggle state at each query, so they have no copy of it to
 * keep in step.
 */
#include "PatternButton.h"

namespace
{
    class LampValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit LampValue (juce::Button& b) : button (b) {}

        bool isReadOnly() const override                       { return true; }
        juce::String getCurrentValueAsString() const override  { return button.getToggleState() ? "On" : "Off"; }
        void setValueAsString (const juce::String&) override   {}

    private:
        juce::Button& button;
    };

    class LampHandler : public juce::AccessibilityHandler
    {
    public:
        // triggerClick posts the click to the message queue, so the toggle state has not yet
        // changed when either action returns.
        explicit LampHandler (juce::Button& b)
            : AccessibilityHandler (b,
                                    juce::AccessibilityRole::radioButton,
                                    juce::AccessibilityActions()
                                        .addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
                                        .addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); }),
                                    Interfaces { std::make_unique<LampValue> (b) }),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Checkable is set for an unlit lamp too, so that it reads as unchecked and not as a
            // control without a state.
            const auto state = AccessibilityHandler::getCurrentState().withCheckable();
            return button.getToggleState() ? state.withChecked() : state;
        }

        juce::String getTitle() const override
        {
            // A title set on the component wins over the button's text.
            const auto title = AccessibilityHandler::getTitle();
            return title.isNotEmpty() ? title : button.getButtonText();
        }

        juce::String getHelp() const override    { return button.getTooltip(); }

    private:
        juce::Button& button;
    };
}

std::unique_ptr<juce::AccessibilityHandler> PatternButton::createAccessibilityHandler()
{
    return std::make_unique<LampHandler> (*this);
}
