/*
 * Runs each way of finding the public address that the query asks for on a detached thread, and
 * gathers what they report into one result. Each thread records its answer or reason in a shared
 * TCollection under its mutex and wakes the caller. The caller waits on the condition variable
 * until no way is still running, or until the deadline plus Grace has passed. The answers are then
 * ordered by Precedence and the first is taken; when there is none, the failures and the silent
 * ways are joined into one reason.
 */
#include "net/discovery/public_address.h"

#include "framework/translated_text.h"
#include "net/discovery/address_services.h"
#include "net/discovery/public_answer.h"
#include "net/discovery/router_address.h"

#include <QPromise>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The ways end by the deadline themselves; this much later the caller stops waiting for
// their reasons.
constexpr std::chrono::milliseconds Grace{100};

// Rank maps a source to its position in this list, from 0 for Stun to 3 for Upnp, so sorting by
// Rank puts the preferred way first.
constexpr std::array Precedence{TPublicAddressSource::Stun, TPublicAddressSource::Http,
                                TPublicAddressSource::NatPmp, TPublicAddressSource::Upnp};

int Rank(TPublicAddressSource source) {
    return static_cast<int>(std::find(Precedence.begin(), Precedence.end(), source) -
                            Precedence.begin());
}

// What the ways report to the waiting caller. Shared, so that a way still running after the
// caller has given up writes into memory that is still there.
struct TCollection {
    std::mutex mutex;
    std::condition_variable changed;
    // Sources whose thread has not reported yet. Empty is the caller's signal to stop waiting, and
    // whatever is still here at the deadline is reported as no answer.
    std::vector<TPublicAddressSource> running;
    std::vector<TPublicAddressAnswer> answers;
    std::vector<std::pair<TPublicAddressSource, std::string>> failures;
};

void Start(const std::shared_ptr<TCollection>& collection, TPublicAddressSource source,
           std::function<TAddressAnswer()> way) {
    {
        std::lock_guard lock(collection->mutex);
        // A source is registered here before its thread exists, so the caller never sees running
        // empty while a way it started has yet to report.
        collection->running.push_back(source);
    }
    std::thread([collection, source, way = std::move(way)] {
        // The way runs without the lock, so a slow way never holds the others up; only recording
        // its answer is locked.
        const TAddressAnswer answer = CheckedPublicAnswer(PublicAddressSourceName(source), way());
        std::lock_guard lock(collection->mutex);
        std::erase(collection->running, source);
        if (answer.Found)
            collection->answers.push_back({source, answer.Text});
        else
            collection->failures.emplace_back(source, answer.Text);
        collection->changed.notify_all();
    }).detach();
}

// "2 s", or "1500 ms" for a bound that is no whole number of seconds.
std::string BoundText(std::chrono::milliseconds bound) {
    return bound.count() % 1000 == 0
               ? FillIn(TrText("AddressDiscovery", "%1 s"), {std::to_string(bound.count() / 1000)})
               : FillIn(TrText("AddressDiscovery", "%1 ms"), {std::to_string(bound.count())});
}

} // namespace

const char* PublicAddressSourceName(TPublicAddressSource source) {
    switch (source) {
    case TPublicAddressSource::Upnp:
        return "UPnP";
    case TPublicAddressSource::NatPmp:
        return "NAT-PMP";
    case TPublicAddressSource::Stun:
        return "STUN";
    case TPublicAddressSource::Http:
        return "HTTP";
    }
    return "";
}

bool AsksAnything(const TPublicAddressQuery& query) {
    return query.AskRouter || !query.StunServer.empty() || !query.LookupUrl.empty();
}

std::string DisagreementText(const TPublicAddressResult& result) {
    // With no answers, all_of is true and the text is empty, so front() is only read when there is
    // at least one answer.
    const bool agree = std::all_of(result.Answers.begin(), result.Answers.end(),
                                   [&](const TPublicAddressAnswer& answer) {
                                       return answer.Address == result.Answers.front().Address;
                                   });
    if (agree || !result.Address)
        return {};
    std::string text;
    for (const TPublicAddressAnswer& answer : result.Answers)
        text += (text.empty() ? "" : ", ") + std::string(PublicAddressSourceName(answer.Source)) +
                ": " + answer.Address;
    return text + "; took " + *result.Address + " (" + PublicAddressSourceName(result.Source) + ")";
}

TPublicAddressResult FindPublicAddress(const TPublicAddressQuery& query) {
    // All ways share one deadline, so each of them stops by the same moment however late its
    // thread started.
    const TDeadline deadline = std::chrono::steady_clock::now() + query.Bound;
    auto collection = std::make_shared<TCollection>();
    if (!query.StunServer.empty())
        Start(collection, TPublicAddressSource::Stun, [server = query.StunServer, deadline] {
            return StunReportedAddress(server, deadline);
        });
    if (!query.LookupUrl.empty())
        Start(collection, TPublicAddressSource::Http,
              [url = query.LookupUrl, deadline] { return HttpReportedAddress(url, deadline); });
    if (query.AskRouter) {
        Start(collection, TPublicAddressSource::NatPmp,
              [deadline] { return NatPmpExternalAddress(deadline); });
        Start(collection, TPublicAddressSource::Upnp, [url = query.IgdDescriptionUrl, deadline] {
            return UpnpExternalAddress(url, deadline);
        });
    }

    // This lock is held until the function returns, so a thread that finishes late blocks until
    // the answers have been copied out.
    std::unique_lock lock(collection->mutex);
    // The wait lasts at most Grace past the ways' own deadline. A way that overruns it is then
    // listed as giving no answer within the bound.
    collection->changed.wait_until(lock, deadline + Grace,
                                   [&] { return collection->running.empty(); });
    TPublicAddressResult result;
    result.Answers = collection->answers;
    std::stable_sort(result.Answers.begin(), result.Answers.end(),
                     [](const TPublicAddressAnswer& a, const TPublicAddressAnswer& b) {
                         return Rank(a.Source) < Rank(b.Source);
                     });
    if (!result.Answers.empty()) {
        result.Address = result.Answers.front().Address;
        result.Source = result.Answers.front().Source;
        return result;
    }
    auto failures = collection->failures;
    for (const TPublicAddressSource source : collection->running)
        failures.emplace_back(source,
                              FillIn(TrText("AddressDiscovery", "%1: no answer within %2"),
                                     {PublicAddressSourceName(source), BoundText(query.Bound)}));
    // Reasons are joined in Precedence order as well, so a STUN reason comes before a UPnP one
    // whichever thread failed first.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return Rank(a.first) < Rank(b.first); });
    for (const auto& failure : failures)
        result.Failure += (result.Failure.empty() ? "" : "; ") + failure.second;
    // This is reached when no reason was collected, as for a query that starts no way at all.
    if (result.Failure.empty())
        result.Failure = TrText("AddressDiscovery", "nothing to ask");
    return result;
}

QFuture<TPublicAddressResult> FindPublicAddressAsync(TPublicAddressQuery query) {
    QPromise<TPublicAddressResult> promise;
    QFuture<TPublicAddressResult> future = promise.future();
    // The future is started before the thread exists, so a caller that watches it sees it running
    // from the moment it is returned.
    promise.start();
    // The promise and the query move into the detached thread, which alone adds the result and
    // finishes the future.
    std::thread([promise = std::move(promise), query = std::move(query)]() mutable {
        promise.addResult(FindPublicAddress(query));
        promise.finish();
    }).detach();
    return future;
}
