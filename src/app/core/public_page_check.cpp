/*
 * Checks that what the public address serves is the page that was published. PublicPageFault
 * rejects anything that is not an http or https URL, fetches with a size bound through the given
 * TPageFetcher, and hands the body to ServedPageFault. ServedPageFault accepts an identical body.
 * It also accepts, for a page that shows the address, any body that holds the address as a whole
 * token (ContainsAddressToken). FetchPageThroughModule is a fetcher that looks up its entry point
 * in a helper module on every call.
 */
#include "app/core/public_page_check.h"

#include "framework/exception.h"
#include "framework/helper_module.h"
#include "framework/translated_text.h"

#include <QUrl>
#include <algorithm>

TFetchedPage FetchPageThroughModule(const std::string& url, int maxRedirects, int timeoutSeconds,
                                    size_t maxBytes) {
    std::string reason;
    const auto entry = reinterpret_cast<TPageFetchEntry>(
        HelperModuleEntry(PageFetchModuleName, PageFetchEntryName, reason));
    // Without an entry point no check can run, so this throws instead of returning a fault, which
    // would read as a finding about the page.
    if (entry == nullptr)
        throw Exception(
            FillIn(TrText("PublicPageCheck", "The public page check cannot run: %1"), {reason}));
    TFetchedPage page;
    entry(url, maxRedirects, timeoutSeconds, maxBytes, page);
    return page;
}

bool ContainsAddressToken(std::string_view text, std::string_view address) {
    if (address.empty())
        return false;
    // Any colon marks an IPv6 address. Then hex letters and colons beside it also join it, so
    // 2001:db8::5 is not found inside 2001:db8::5a.
    const bool v6 = address.find(':') != std::string_view::npos;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto joins = [&](char c) { return isDigit(c) || (v6 && (isHex(c) || c == ':')); };
    for (size_t at = text.find(address); at != std::string_view::npos;
         at = text.find(address, at + 1)) {
        const size_t end = at + address.size();
        // A dot joins only when a digit stands beyond it. A sentence ending "at 203.0.113.5."
        // still matches, because nothing follows the final dot.
        const bool joinedBefore =
            at > 0 &&
            (joins(text[at - 1]) || (text[at - 1] == '.' && at > 1 && isDigit(text[at - 2])));
        const bool joinedAfter =
            end < text.size() && (joins(text[end]) || (text[end] == '.' && end + 1 < text.size() &&
                                                       isDigit(text[end + 1])));
        if (!joinedBefore && !joinedAfter)
            return true;
    }
    return false;
}

std::optional<std::string> ServedPageFault(const std::string& url, const std::string& body,
                                           const std::string& page, const std::string& address) {
    // An identical body passes whether or not the page shows the address.
    if (body == page)
        return std::nullopt;
    // Whether the page shows the address is a plain substring search in what was published. Only
    // then may the served body differ from it.
    const bool showsAddress = !address.empty() && page.find(address) != std::string::npos;
    if (showsAddress) {
        if (ContainsAddressToken(body, address))
            return std::nullopt;
        return FillIn(TrText("PublicPageCheck", "The page at %1 does not show the published "
                                                "address %2 (%3 bytes served)"),
                      {url, address, std::to_string(body.size())});
    }
    // A page without the address gives nothing to look for in a rewritten body, so any difference
    // is a fault, reported with both sizes.
    return FillIn(TrText("PublicPageCheck", "The page at %1 is not the page that was published "
                                            "(%2 bytes published, %3 bytes served)"),
                  {url, std::to_string(page.size()), std::to_string(body.size())});
}

std::optional<std::string> PublicPageFault(const std::string& url, const std::string& page,
                                           const std::string& address, int timeoutSeconds,
                                           const TPageFetcher& fetch) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return FillIn(
            TrText("PublicPageCheck", "The public address %1 is no http:// or https:// address"),
            {url});
    // A 300000-byte page allows 1200000 bytes; a 2000-byte page gets the 1048576-byte floor.
    const size_t limit = std::max(MinPublicPageFetchLimit, PublicPageFetchFactor * page.size());
    const TFetchedPage fetched = fetch(url, MaxPublicPageRedirects, timeoutSeconds, limit);
    if (!fetched.Fetched)
        return fetched.Fault;
    return ServedPageFault(url, fetched.Body, page, address);
}
