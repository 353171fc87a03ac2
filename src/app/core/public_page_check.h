#pragma once

#include "app/modules/page_fetch.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The check of a published page where visitors fetch it: over HTTP or HTTPS (Qt Network,
// page_fetch.h), redirects followed up to MaxPublicPageRedirects, no cache.

inline constexpr int MaxPublicPageRedirects = 5;
// The most a check reads of a served page: this many times the published page's size, at
// least MinPublicPageFetchLimit bytes (a server may wrap the page in a frame of its own).
inline constexpr size_t PublicPageFetchFactor = 4;
inline constexpr size_t MinPublicPageFetchLimit = 1024 * 1024;

// How a check gets the page; FetchPage's contract.
using TPageFetcher = std::function<TFetchedPage(const std::string& url, int maxRedirects,
                                                int timeoutSeconds, size_t maxBytes)>;

// FetchPage through its helper module (helper_module.h). Raises Exception naming the
// module and the reason when it cannot be loaded: the check cannot run, which is no
// finding about the page.
TFetchedPage FetchPageThroughModule(const std::string& url, int maxRedirects, int timeoutSeconds,
                                    size_t maxBytes);

// Whether the address occurs in the text as a whole token (pure): not run on from a longer
// number or address, so 203.0.113.5 is not found in 203.0.113.55 nor in 1.203.0.113.5, and
// 2001:db8::5 not in 2001:db8::5:1. Before and after it may stand neither a digit nor a dot
// that joins a digit; beside an IPv6 address neither a hex digit nor a colon either.
bool ContainsAddressToken(std::string_view text, std::string_view address);

// What is wrong with the body that the public address served (pure). The page as it was
// published passes. A server that rewrites pages (a frame, an inserted banner) may still
// serve a page that shows the address, when the address is in it as a whole token
// (ContainsAddressToken); a page that does not show it (a close page without %I) must be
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
