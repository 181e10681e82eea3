#include "ShownAgainWatcher.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <dlfcn.h>
#include <optional>

namespace
{
    // A connection of our own to the X server, through xcb: its errors come
    // back as replies to the request that caused them, so asking about a
    // window that the host has just destroyed cannot reach the host's error
    // handler. Loaded at run time, like the rest of the X libraries; without
    // it (or without a server) nothing is known and only the component's own
    // visibility counts. Used on the message thread only.
    class WindowViewability
    {
    public:
        static WindowViewability& instance()
        {
            static WindowViewability viewability;
            return viewability;
        }

        std::optional<bool> isViewable (uint32_t window)
        {
            if (connection == nullptr || window == 0 || hasError (connection) != 0)
                return std::nullopt;

            xcb_generic_error_t* error = nullptr;
            auto* reply = getAttributesReply (connection, getAttributes (connection, window), &error);
            std::free (error);

            if (reply == nullptr)
                return std::nullopt;

            const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free (reply);
            return viewable;
        }

    private:
        WindowViewability()
        {
            library = ::dlopen ("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);

            if (library == nullptr)
                return;

            connect = reinterpret_cast<decltype (connect)> (::dlsym (library, "xcb_connect"));
            disconnect = reinterpret_cast<decltype (disconnect)> (::dlsym (library, "xcb_disconnect"));
            hasError = reinterpret_cast<decltype (hasError)> (::dlsym (library, "xcb_connection_has_error"));
            getAttributes = reinterpret_cast<decltype (getAttributes)> (::dlsym (library, "xcb_get_window_attributes"));
            getAttributesReply = reinterpret_cast<decltype (getAttributesReply)> (::dlsym (library, "xcb_get_window_attributes_reply"));

            if (connect == nullptr || disconnect == nullptr || hasError == nullptr
                || getAttributes == nullptr || getAttributesReply == nullptr)
                return;

            // The display JUCE itself opens: the one DISPLAY names.
            if (std::getenv ("DISPLAY") != nullptr)
                connection = connect (nullptr, nullptr);
        }

        ~WindowViewability()
        {
            if (connection != nullptr)
                disconnect (connection);

            if (library != nullptr)
                ::dlclose (library);
        }

        void* library = nullptr;
        xcb_connection_t* connection = nullptr;

        xcb_connection_t* (*connect) (const char*, int*) = nullptr;
        void (*disconnect) (xcb_connection_t*) = nullptr;
        int (*hasError) (xcb_connection_t*) = nullptr;
        xcb_get_window_attributes_cookie_t (*getAttributes) (xcb_connection_t*, xcb_window_t) = nullptr;
        xcb_get_window_attributes_reply_t* (*getAttributesReply) (xcb_connection_t*, xcb_get_window_attributes_cookie_t,
                                                                  xcb_generic_error_t**) = nullptr;

        JUCE_DECLARE_NON_COPYABLE (WindowViewability)
    };
}

ShownAgainWatcher::ShownAgainWatcher (juce::Component& watched, std::function<void()> onShownAgain)
    : component (watched), shownAgain (std::move (onShownAgain))
{
    startTimer (pollMilliseconds);
}

ShownAgainWatcher::~ShownAgainWatcher()
{
    stopTimer();
}

bool ShownAgainWatcher::canBeSeen()
{
    return look (juce::Time::getMillisecondCounter() - askedAt >= (uint32_t) pollMilliseconds);
}

void ShownAgainWatcher::timerCallback()
{
    look (true);
}

bool ShownAgainWatcher::look (bool askServer)
{
    if (! component.isShowing() || ! windowMapped (askServer))
    {
        hiddenSinceSeen = seen;
        return false;
    }

    seen = true;

    if (std::exchange (hiddenSinceSeen, false) && shownAgain != nullptr)
        shownAgain();

    return true;
}

bool ShownAgainWatcher::windowMapped (bool askServer)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return true;

    const auto window = (uint32_t) (juce::pointer_sized_uint) peer->getNativeHandle();

    // Another window (the editor was put on the desktop again) is asked about
    // at once.
    if (askServer || window != askedWindow)
    {
        mapped = WindowViewability::instance().isViewable (window).value_or (true);
        askedWindow = window;
        askedAt = juce::Time::getMillisecondCounter();

        // The poll's next question waits a whole period after this one.
        startTimer (pollMilliseconds);
    }

    return mapped;
}
