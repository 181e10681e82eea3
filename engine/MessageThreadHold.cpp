#include "MessageThreadHold.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

bool MessageThreadHold::acquire (int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return true;

    // MessageManager::Lock::tryEnter waits until the message thread takes its
    // message or until someone calls abort(): the watchdog is that someone.
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool waitOver = false;
    std::thread watchdog;

    try
    {
        watchdog = std::thread ([&]
        {
            std::unique_lock<std::mutex> guard (watchdogMutex);

            if (! watchdogWake.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return waitOver; }))
                lock.abort();
        });
    }
    catch (const std::system_error&)
    {
        // Without a watchdog the wait could be endless; better none at all.
        return false;
    }

    const bool held = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (watchdogMutex);
        waitOver = true;
    }

    watchdogWake.notify_one();
    watchdog.join();
    return held;
}
