#pragma once

#include "app/modules/page_fetch.h"

#include <functional>
#include <optional>
#include <string>

// The check of a published page where visitors fetch it: over HTTP or HTTPS (Qt Network,
// page_fetch.h), redirects followed up to MaxPublicPageRedirects, no cache.

inline constexpr int MaxPublicPageRedirects = 5;

// How a check gets the page; FetchPage's contract.
using TPageFetcher =
    std::function<TFetchedPage(const std::string& url, int maxRedirects, int timeoutSeconds)>;

// FetchPage through its helper module (helper_module.h). Raises Exception naming the
// module and the reason when it cannot be loaded: the check cannot run, which is no
// finding about the page.
TFetchedPage FetchPageThroughModule(const std::string& url, int maxRedirects, int timeoutSeconds);

// What is wrong with the body that the public address served (pure). A page that shows the
// address must be served with it; a page that does not (a close page without %I) must be
// served as it was published, or a stale page would pass. Nothing when all is well.
std::optional<std::string> ServedPageFault(const std::string& url, const std::string& body,
                                           const std::string& page, const std::string& address);

// Fetches url with fetch and tells what is wrong with it (ServedPageFault, an HTTP error,
// no answer within timeoutSeconds, a URL that is no http:// or https:// address, which is
// not fetched at all); nothing when the page is served as published. timeoutSeconds bounds
// the whole fetch; 0 or less: no bound of its own.
std::optional<std::string> PublicPageFault(const std::string& url, const std::string& page,
                                           const std::string& address, int timeoutSeconds,
                                           const TPageFetcher& fetch);
