#pragma once

#include <thread>

// Loads the system's font configuration (fontconfig's configuration files and font caches,
// 5-7 ms) on a thread of its own, from construction on, so that it overlaps the connection
// to the window system instead of delaying the first font the window resolves. Wait() (and
// the destructor) join the thread; the configuration is then fontconfig's current one,
// which Qt's font database takes as it is. Loading it twice, should Qt ask first, does no
// harm: fontconfig keeps one of the two. Sets the process's locale from the environment
// first, as the application object does; construct it before the application object.
class TFontConfigurationLoad {
public:
    TFontConfigurationLoad();
    ~TFontConfigurationLoad();
    TFontConfigurationLoad(const TFontConfigurationLoad&) = delete;
    TFontConfigurationLoad& operator=(const TFontConfigurationLoad&) = delete;

    void Wait();

private:
    std::thread thread_;
};
