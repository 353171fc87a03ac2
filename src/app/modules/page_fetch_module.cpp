// The helper module of the public page check (page_fetch.h): FetchPage behind a plain C
// symbol, so that dlsym finds it by its name.
#include "app/modules/page_fetch.h"

#include <exception>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) void
orvane_fetch_page(const std::string& url, int maxRedirects, int timeoutSeconds, size_t maxBytes,
                  TFetchedPage& result) {
    // No exception crosses into the loader's frames through a C entry.
    try {
        result = FetchPage(url, maxRedirects, timeoutSeconds, maxBytes);
    } catch (const std::exception& failure) {
        result = TFetchedPage{false, {}, CouldNotFetch(url, failure.what())};
    }
}

// The entry's type as the loader expects it.
static_assert(std::is_same_v<decltype(&orvane_fetch_page), TPageFetchEntry>);
