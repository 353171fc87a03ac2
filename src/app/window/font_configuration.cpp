#include "app/window/font_configuration.h"

#include <clocale>
#include <fontconfig/fontconfig.h>

TFontConfigurationLoad::TFontConfigurationLoad() {
    // The environment's locale, as the application object's start sets it: fontconfig reads
    // the numbers of its configuration by the locale's decimal point, and the application
    // object's own setlocale() then changes nothing that the thread reads.
    std::setlocale(LC_ALL, "");
    thread_ = std::thread([] { FcInit(); });
}

TFontConfigurationLoad::~TFontConfigurationLoad() {
    Wait();
}

void TFontConfigurationLoad::Wait() {
    if (thread_.joinable())
        thread_.join();
}
