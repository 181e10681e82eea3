/*
 * Draws two vertical level bars and, after a peak near full scale, a red overlay in a bar's place.
 * The timer only asks for a repaint; paint does the rest. It draws from the public levels and
 * peaks, and also advances the state it keeps between calls: the last levels, the clip latches and
 * the time of the last left bar.
 */
#include "MSLevelMeter.h"

MSLevelMeter::MSLevelMeter()
{
    startTimer (60);
}

MSLevelMeter::~MSLevelMeter()
{
    stopTimer();
}

void MSLevelMeter::resized()
{
}

void MSLevelMeter::timerCallback()
{
    repaint();
}

void MSLevelMeter::paint (juce::Graphics& g)
{
    namespace Colours = juce::Colours;

    const auto w = getWidth();
    const auto H = (float) getHeight();

    g.setColour (Colours::darkgrey);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w * 0.5f, H));

    if (channelCount >= 2)
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, H));

    // The right bar's place comes from the meter's position in its parent:
    // where the panel puts it, that is about 0.55 of its width.
    const double d = (double) w * 0.07;
    const auto xL = (float) (int) d;
    const auto xR = (float) (int) ((double) getX() - d);
    const auto barW = (float) (int) ((float) w * 0.4f);

    g.setColour (Colours::black);

    if (clipL == 0)
        g.fillRect (juce::Rectangle<float> (xL, 0.0f, barW, H));

    if (clipR == 0)
        g.fillRect (juce::Rectangle<float> (xR, 0.0f, barW, H));

    // A level in the open range (-100, -1) dB draws its bar, -100..0 dB onto 0..H.
    auto drawBar = [&] (float level, float x)
    {
        // The gradient is fixed to the meter, not to the bar, so a taller bar reaches warmer
        // colours. With H = 200, a level of -40 gives bh = 120, filling y = 80 to 200.
        g.setGradientFill (juce::ColourGradient (Colours::orangered, 0.0f, 0.0f,
                                                 Colours::green, 0.0f, 0.8f * H, false));
        const auto bh = 0.0f + (level + 100.0f) * H / 100.0f;
        g.fillRect (juce::Rectangle<float> (x, H - bh, barW, bh));
    };

    if (! (levelL == lastLevelL && levelR == lastLevelR))
    {
        if (levelR > -100.0f && levelR < -1.0f && clipR == 0)
            drawBar (levelR, xR);

        // Latched after the bar's own test, so the overlay below already shows in this paint.
        if (peakR >= -1.0f)
            clipR = 1;

        if (levelL > -100.0f && levelL < -1.0f && clipL == 0)
        {
            drawBar (levelL, xL);
            lastDrawMs = (juce::int64) millisecondCounter();
        }

        if (peakL >= -1.0f)
            clipL = 1;

        lastLevelL = levelL;
        lastLevelR = levelR;
    }

    if (clipR == 1 && channelCount >= 2)
    {
        g.setColour (Colours::red);
        g.setOpacity (0.6f);
        g.fillRect (juce::Rectangle<float> (xR, 0.0f, barW, H));
    }

    if (clipL == 1)
    {
        g.setColour (Colours::red);
        g.setOpacity (0.6f);
        g.fillRect (juce::Rectangle<float> (xL, 0.0f, barW, H));
    }

    // Cleared only after the overlays are drawn, so a new left clip shows for at least one paint.
    const auto now = (juce::int64) millisecondCounter();

    if (now - lastDrawMs > 300 && (clipL == 1 || clipR == 1))
    {
        clipL = 0;
        clipR = 0;
    }
}
