#pragma once

// Waiting on a hosted plug-in's window as the X server holds it, rather than
// for a fixed time: a busy machine runs the message loops late, and a fixed
// wait may then check a window that is not yet hidden, or not yet seen.

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace testsupport
{
    // How often the plug-in asks the X server whether its window can be seen.
    inline constexpr int pluginPollMs = 200;

    // Runs the message loop until nothing waits in it: whatever was posted
    // before has run. Once its window is open, the plug-in's own messages run
    // in this loop too.
    inline ::testing::AssertionResult pumpUntilIdle()
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (juce::Time::getMillisecondCounter() - start > waitBoundMs)
                return ::testing::AssertionFailure() << "the message loop was still busy after " << waitBoundMs / 1000 << " s";

        return ::testing::AssertionSuccess();
    }

    // What the X server holds of the windows the plug-in made inside the
    // host's, asked on a connection of the test's own, as the plug-in asks
    // whether its window can be seen.
    class PluginWindows
    {
    public:
        PluginWindows()
        {
            if (std::getenv ("DISPLAY") != nullptr)
                connection = xcb_connect (nullptr, nullptr);
        }

        ~PluginWindows()
        {
            if (connection == nullptr)
                return;

            if (frame != 0)
                xcb_destroy_window (connection, frame);

            xcb_disconnect (connection);
        }

        bool canAsk() const    { return connection != nullptr && xcb_connection_has_error (connection) == 0; }

        // A window of the test's own for the host's window to go into, mapped
        // and black, or null when the server cannot keep its contents.
        //
        // Tests run side by side on one display, and their windows open at
        // the same place: on screen, another test's window may cover this
        // one, and the server answers a read of covered pixels with anything.
        // Redirected (Composite), the frame and every window inside it draw
        // into storage of their own, which the server reads back whatever
        // covers them on screen. And as the frame is black before the host's
        // window goes in, the plug-in's window shows black until it paints,
        // never what another window left on the screen there.
        void* frameForHostWindow()
        {
            if (frame == 0 && canAsk() && canRedirect())
            {
                const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
                const uint32_t values[] = { screen->black_pixel, 1 };

                frame = xcb_generate_id (connection);
                xcb_create_window (connection, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0,
                                   screen->width_in_pixels, screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                   screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
                xcb_composite_redirect_window (connection, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                xcb_map_window (connection, frame);
                roundTrip();
            }

            return frame == 0 ? nullptr : (void*) (juce::pointer_sized_uint) frame;
        }

        // The plug-in made windows inside `hostWindow`, and every one of them
        // can be seen: it and each window around it are mapped.
        bool allSeenIn (juce::Component& hostWindow)
        {
            const auto windows = windowsIn (hostWindow);
            return ! windows.empty() && countViewable (windows) == windows.size();
        }

        // The plug-in made windows inside `hostWindow`, and none of them can
        // be seen.
        bool noneSeenIn (juce::Component& hostWindow)
        {
            const auto windows = windowsIn (hostWindow);
            return ! windows.empty() && countViewable (windows) == 0;
        }

        // Each of them shows the plug-in's paint: something other than black
        // or white. The server paints no background in JUCE's windows, so
        // until the plug-in paints, its window shows what lies behind it:
        // the host's black fill, or the frame's black. It is read back from
        // what the server keeps of the window (see frameForHostWindow), not
        // from the screen, where another test's window may cover it.
        bool allPaintedIn (juce::Component& hostWindow)
        {
            const auto windows = windowsIn (hostWindow);

            for (const auto window : windows)
                if (! showsPaint (window))
                    return false;

            return ! windows.empty();
        }

    private:
        // The windows of another client (the plug-in) inside the host's
        // window; the plug-in's own children are left out.
        std::vector<xcb_window_t> windowsIn (juce::Component& hostWindow)
        {
            std::vector<xcb_window_t> found;

            if (! canAsk() || hostWindow.getPeer() == nullptr)
                return found;

            const auto top = (xcb_window_t) (juce::pointer_sized_uint) hostWindow.getWindowHandle();
            const auto mask = xcb_get_setup (connection)->resource_id_mask;
            std::vector<xcb_window_t> hosts { top };

            while (! hosts.empty())
            {
                const auto parent = hosts.back();
                hosts.pop_back();

                if (auto* reply = xcb_query_tree_reply (connection, xcb_query_tree (connection, parent), nullptr))
                {
                    const auto* children = xcb_query_tree_children (reply);

                    for (int i = 0; i < xcb_query_tree_children_length (reply); ++i)
                        ((children[i] & ~mask) == (top & ~mask) ? hosts : found).push_back (children[i]);

                    std::free (reply);
                }
            }

            return found;
        }

        size_t countViewable (const std::vector<xcb_window_t>& windows)
        {
            size_t count = 0;

            for (const auto window : windows)
            {
                if (auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr))
                {
                    count += reply->map_state == XCB_MAP_STATE_VIEWABLE ? 1 : 0;
                    std::free (reply);
                }
            }

            return count;
        }

        bool showsPaint (xcb_window_t window)
        {
            auto* geometry = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr);

            if (geometry == nullptr)
                return false;

            const auto width = geometry->width, height = geometry->height;
            std::free (geometry);

            // Asked of a window that cannot be seen, the server answers with an error.
            auto* image = xcb_get_image_reply (connection, xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                               width, height, ~0u), nullptr);

            if (image == nullptr)
                return false;

            // Four bytes a pixel (depth 24), the fourth unused.
            const auto* data = xcb_get_image_data (image);
            const auto length = xcb_get_image_data_length (image);
            bool painted = false;

            for (int i = 0; i + 2 < length && ! painted; i += 4)
            {
                const auto b = data[i], g = data[i + 1], r = data[i + 2];
                painted = ! ((r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255));
            }

            std::free (image);
            return painted;
        }

        bool canRedirect()
        {
            const auto* extension = xcb_get_extension_data (connection, &xcb_composite_id);

            if (extension == nullptr || ! extension->present)
                return false;

            // The version is agreed before any other request of the extension.
            auto* version = xcb_composite_query_version_reply (connection, xcb_composite_query_version (connection, 0, 4), nullptr);
            const auto agreed = version != nullptr;
            std::free (version);
            return agreed;
        }

        // Done once the server has carried out what was sent before.
        void roundTrip()    { std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr)); }

        xcb_connection_t* connection = nullptr;
        xcb_window_t frame = 0;

        JUCE_DECLARE_NON_COPYABLE (PluginWindows)
    };

    // JUCE leaves a window's map or unmap in Xlib's buffer until it next
    // talks to the server, which a hidden window may not do for seconds;
    // a host's toolkit sends its requests before it waits. Asking where
    // the pointer is takes a round trip, which sends them.
    inline void sendHostWindowRequests()    { juce::Desktop::getInstance().getMousePosition(); }

    // The plug-in asks on a timer of its message loop; nothing outside
    // it tells when it last asked. With the window as the server now
    // holds it, the loop runs through three of those polls, and then
    // through what they posted.
    inline void letThePluginLook()
    {
        pumpMessages (3 * pluginPollMs);
        ASSERT_TRUE (pumpUntilIdle());
    }
}
