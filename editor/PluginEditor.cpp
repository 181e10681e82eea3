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

void GrendalAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only the margin left beside a panel that keeps its shape; the panel
    // paints everything else.
    g.excludeClipRegion (filterBankGui.getBounds());
    g.fillAll (marginColour);
}

void GrendalAudioProcessorEditor::resized()
{
    const auto W = getWidth(), H = getHeight();

    // Hosts that size the window themselves (never asking the constrainer)
    // hand the shell any shape; the panel keeps the design's ratio in the
    // largest such rectangle inside, centred. A size less than a pixel away
    // from the ratio, as the constrainer's rounding gives, is covered whole.
    // excess = 600 W - 960 H: 600 per pixel of width beyond the ratio, 960
    // per pixel of height.
    const auto excess = W * designHeight - H * designWidth;
    auto panelWidth = W, panelHeight = H;

    if (excess >= designHeight)
        panelWidth = H * designWidth / designHeight;
    else if (excess <= -designWidth)
        panelHeight = W * designHeight / designWidth;

    panelWidth = juce::jmin (panelWidth, (int) ((float) panelWidth * filterBankGui.designWidthF / designWidthF));
    filterBankGui.setBounds ((W - panelWidth) / 2, (H - panelHeight) / 2, panelWidth, panelHeight);
}
