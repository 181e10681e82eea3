#include "PluginEditor.h"
#include "PanelLayout.h"

GrendalAudioProcessorEditor::GrendalAudioProcessorEditor (GrendalAudioProcessor& p)
    : AudioProcessorEditor (&p),
      filterBankGui (p),
      audioProcessor (p)
{
    const auto maxSize = maximumSizeFromDisplays();

    setResizable (true, true);
    setResizeLimits (designWidth, designHeight, maxSize, maxSize);

    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (designWidthD / designHeightD);

    addAndMakeVisible (filterBankGui);
    setSize (designWidth, designHeight);
}

GrendalAudioProcessorEditor::~GrendalAudioProcessorEditor() = default;

int GrendalAudioProcessorEditor::maximumSizeFromDisplays()
{
    return PanelLayout::maximumSize (juce::Desktop::getInstance().getDisplays().getTotalBounds (true));
}

void GrendalAudioProcessorEditor::paint (juce::Graphics&)
{
}

void GrendalAudioProcessorEditor::resized()
{
    const auto W = getWidth();
    const auto panelWidth = juce::jmin (W, (int) ((float) W * filterBankGui.designWidthF / designWidthF));
    filterBankGui.setBounds (0, 0, panelWidth, getHeight());
}
