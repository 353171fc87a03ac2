#pragma once

#include <cstddef>
#include <string>

// The fetch of a web page for the public page check, over HTTP or HTTPS with Qt Network.
//
// Qt Network brings a dozen libraries of its own (Kerberos, proxy lookup, compression), a
// good part of a short run's start-up, and only a publish with a PublicUrl needs them. So
// the fetch is built into the helper module PageFetchModuleName, which the core loads on
// the first check that it runs (public_page_check.h), and into the library
// orvane_page_fetch, which the tests link to call it directly.

// What a fetch brought: the body, or why there is none.
struct TFetchedPage {
    bool Fetched = false;
    std::string Body;  // when Fetched
    std::string Fault; // when not: the whole message, naming the URL
};

// Fetches url as a browser would: redirects followed up to maxRedirects but never from
// https down to http, no cache. timeoutSeconds bounds the whole fetch; 0 or less: no bound
// of its own. A body of more than maxBytes is not read past that: the fetch stops with a
// fault that says so, and never more than maxBytes plus one read's bytes are held. The URL
// must be an http:// or https:// address with a host. Runs a local event loop; needs a
// QCoreApplication.
TFetchedPage FetchPage(const std::string& url, int maxRedirects, int timeoutSeconds,
                       size_t maxBytes);

// The fault of a fetch that failed for the reason, in the run's language.
std::string CouldNotFetch(const std::string& url, const std::string& reason);

// The helper module (helper_module.h): its file and its one entry, a plain C symbol that
// calls FetchPage.
inline constexpr char PageFetchModuleName[] = "orvane-page-fetch.so";
inline constexpr char PageFetchEntryName[] = "orvane_fetch_page";
using TPageFetchEntry = void (*)(const std::string& url, int maxRedirects, int timeoutSeconds,
                                 size_t maxBytes, TFetchedPage& result);
