#pragma once

// Waiting on a hosted plug-in's window as the X server holds it, rather than
// for a fixed time: a busy machine runs the message loops late, and a fixed
// wait may then check a window that is not yet hidden, or not yet seen.

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <xcb/composite.h>
#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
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
            if (std::getenv ("DISPLAY") == nullptr)
                return;

            connection = xcb_connect (nullptr, nullptr);
            startRecordingQuestions();
        }

        ~PluginWindows()
        {
            stopRecordingQuestions();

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

        // The plug-in asks the server whether its window can be seen, on a
        // timer of its own message loop and on a connection of its own, no
        // more often than once a poll. Nothing else outside the plug-in tells
        // how far that loop has come. The server's RECORD extension shows the
        // test every such question, in the order the server carried it out
        // among everyone's requests, and so after or before a question of the
        // test's own: the mark.
        bool canWatchQuestions() const    { return recording; }

        // What the server carries out from here on comes after the mark.
        void markQuestions()
        {
            xcb_get_window_attributes_cookie_t asked = xcb_get_window_attributes (control, rootWindow());
            std::free (xcb_get_window_attributes_reply (control, asked, nullptr));
            ++marksSent;
        }

        // The questions about a window of the plug-in's inside `hostWindow`
        // that the server carried out after the mark: those of a client other
        // than the test's, the host's and the one that made the window (the
        // plug-in's windowing, which asks the server for its own ends).
        int questionsSinceMark (juce::Component& hostWindow)
        {
            readRecords();

            const auto windows = windowsIn (hostWindow);

            if (windows.empty())
                return 0;

            const auto mask = xcb_get_setup (connection)->resource_id_mask;
            const auto testClient = xcb_get_setup (connection)->resource_id_base & ~mask;
            const auto hostClient = (uint32_t) (juce::pointer_sized_uint) hostWindow.getWindowHandle() & ~mask;
            int count = 0;

            for (const auto& [client, window] : questions)
            {
                const auto aboutThePlugin = std::find (windows.begin(), windows.end(), window) != windows.end();

                if (aboutThePlugin && client != testClient && client != hostClient && client != (window & ~mask))
                    ++count;
            }

            return count;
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

        xcb_window_t rootWindow()    { return xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root; }

        // Every client's GetWindowAttributes, current and future clients alike,
        // sent to a connection of its own that does nothing else.
        void startRecordingQuestions()
        {
            if (! canAsk())
                return;

            control = xcb_connect (nullptr, nullptr);
            records = xcb_connect (nullptr, nullptr);

            if (xcb_connection_has_error (control) != 0 || xcb_connection_has_error (records) != 0)
                return;

            const auto* extension = xcb_get_extension_data (control, &xcb_record_id);

            if (extension == nullptr || ! extension->present)
                return;

            std::free (xcb_record_query_version_reply (control, xcb_record_query_version (control, 1, 13), nullptr));

            xcb_record_range_t range;
            std::memset (&range, 0, sizeof (range));
            range.core_requests.first = range.core_requests.last = XCB_GET_WINDOW_ATTRIBUTES;
            const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;

            context = xcb_generate_id (control);

            if (auto* error = xcb_request_check (control, xcb_record_create_context_checked (control, context, 0, 1, 1, &everyone, &range)))
            {
                std::free (error);
                context = 0;
                return;
            }

            enabled = xcb_record_enable_context (records, context).sequence;
            xcb_flush (records);
            recording = true;
            controlClient = xcb_get_setup (control)->resource_id_base & ~xcb_get_setup (control)->resource_id_mask;
        }

        void stopRecordingQuestions()
        {
            if (control != nullptr && context != 0)
            {
                xcb_record_disable_context (control, context);
                xcb_record_free_context (control, context);
                std::free (xcb_get_input_focus_reply (control, xcb_get_input_focus (control), nullptr));
            }

            for (auto* c : { records, control })
                if (c != nullptr)
                    xcb_disconnect (c);
        }

        // Takes in what the server has recorded so far: a mark of the test's
        // own starts the count again, once the last one sent has come.
        void readRecords()
        {
            while (recording)
            {
                void* reply = nullptr;
                xcb_generic_error_t* error = nullptr;

                if (xcb_poll_for_reply (records, enabled, &reply, &error) == 0)
                    return;

                std::free (error);

                // The recording ended: nothing more comes.
                if (reply == nullptr)
                {
                    recording = false;
                    return;
                }

                const auto* record = static_cast<const xcb_record_enable_context_reply_t*> (reply);

                if (record->category == fromClient)
                    takeRequests (record->xid_base, xcb_record_enable_context_data (record),
                                  xcb_record_enable_context_data_length (record));

                std::free (reply);
            }
        }

        // The requests one client sent, one after the other: each gives its
        // length in 4-byte units, or 0 and then the length (big requests).
        void takeRequests (uint32_t client, const uint8_t* data, int length)
        {
            const auto mask = xcb_get_setup (connection)->resource_id_mask;
            client &= ~mask;

            for (int at = 0; at + 8 <= length;)
            {
                uint32_t units = (uint32_t) data[at + 2] | ((uint32_t) data[at + 3] << 8);
                uint32_t window = 0;
                std::memcpy (&window, data + at + 4, sizeof (window));

                if (units == 0)
                    std::memcpy (&units, data + at + 4, sizeof (units));

                if (data[at] == XCB_GET_WINDOW_ATTRIBUTES)
                {
                    if (client == controlClient)
                    {
                        if (++marksSeen == marksSent)
                            questions.clear();
                    }
                    else if (marksSeen == marksSent)
                    {
                        questions.emplace_back (client, window);
                    }
                }

                if (units == 0)
                    return;

                at += (int) units * 4;
            }
        }

        xcb_connection_t* connection = nullptr;
        xcb_window_t frame = 0;

        // The category of a record of requests a client sent.
        static constexpr uint8_t fromClient = 1;

        xcb_connection_t* control = nullptr;
        xcb_connection_t* records = nullptr;
        xcb_record_context_t context = 0;
        unsigned int enabled = 0;
        bool recording = false;
        uint32_t controlClient = 0;
        int marksSent = 0, marksSeen = 0;
        std::vector<std::pair<uint32_t, xcb_window_t>> questions;

        JUCE_DECLARE_NON_COPYABLE (PluginWindows)
    };

    // Runs the message loop until the plug-in has asked the server about
    // its window `looks` times since the server carried out what was sent
    // before (so with the window as the server now holds it), and then
    // until what its loop posted meanwhile has run.
    inline void letThePluginLook (PluginWindows& windows, juce::Component& hostWindow, int looks = 1)
    {
        ASSERT_TRUE (windows.canWatchQuestions()) << "the X server shows no client's requests (no RECORD extension)";
        sendWindowRequests();
        windows.markQuestions();
        ASSERT_TRUE (pumpUntil ("the plug-in to look at its window", [&] { return windows.questionsSinceMark (hostWindow) >= looks; }));
        ASSERT_TRUE (pumpUntilIdle());
    }

    // Runs the message loop until every timer of the plug-in's that is due
    // within `milliseconds` of the call has run, and what it posted. The
    // plug-in's timers count down on the timer thread of its own copy of
    // JUCE, whose count can lag far behind the clock (see pumpPastTimers), so
    // the clock is waited out first. Then the plug-in's poll tells how far its
    // timers have come: it asks its question from its timer and waits for the
    // answer, and JUCE puts it behind every timer already due each time it
    // fires. The first question after the mark is answered after the time;
    // the poll fires next after that answer, and the count that makes it due
    // once more comes after that firing: so the count before the fourth
    // firing read the clock after the time, and that firing puts the poll
    // behind every timer due by then. The fifth question comes once they have
    // run.
    inline void letThePluginsTimersRun (PluginWindows& windows, juce::Component& hostWindow, int milliseconds)
    {
        ASSERT_TRUE (pumpUntilTheClockReaches (juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds));
        letThePluginLook (windows, hostWindow, 5);
    }
}
