#include "net/discovery/public_address.h"

#include "net/discovery/address_services.h"
#include "net/discovery/router_address.h"

#include <QPromise>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The share of the bound that SSDP discovery may wait for answers, leaving time for the
// HTTP requests to the router that follow.
constexpr double DiscoveryShare = 0.5;

// What the ways report to the waiting caller. Shared, so that a way still running after the
// caller has given up writes into memory that is still there.
struct TRace {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::optional<std::string> address;
    TPublicAddressSource source = TPublicAddressSource::Upnp;
    std::vector<std::string> failures;
};

void Start(const std::shared_ptr<TRace>& race, TPublicAddressSource source,
           std::function<TAddressAnswer()> way) {
    {
        std::lock_guard lock(race->mutex);
        ++race->running;
    }
    std::thread([race, source, way = std::move(way)] {
        const TAddressAnswer answer = way();
        std::lock_guard lock(race->mutex);
        --race->running;
        if (answer.Found && !race->address) {
            race->address = answer.Text;
            race->source = source;
        } else if (!answer.Found) {
            race->failures.push_back(answer.Text);
        }
        race->changed.notify_all();
    }).detach();
}

// "2 s", or "1500 ms" for a bound that is no whole number of seconds.
std::string BoundText(std::chrono::milliseconds bound) {
    return bound.count() % 1000 == 0 ? std::to_string(bound.count() / 1000) + " s"
                                     : std::to_string(bound.count()) + " ms";
}

} // namespace

bool AsksAnything(const TPublicAddressQuery& query) {
    return query.AskRouter || !query.StunServer.empty() || !query.LookupUrl.empty();
}

TPublicAddressResult FindPublicAddress(const TPublicAddressQuery& query) {
    const TDeadline deadline = std::chrono::steady_clock::now() + query.Bound;
    auto race = std::make_shared<TRace>();
    if (query.AskRouter) {
        const int discoveryMs = static_cast<int>(query.Bound.count() * DiscoveryShare);
        Start(race, TPublicAddressSource::Upnp, [url = query.IgdDescriptionUrl, discoveryMs] {
            return UpnpExternalAddress(url, discoveryMs);
        });
        Start(race, TPublicAddressSource::NatPmp,
              [deadline] { return NatPmpExternalAddress(deadline); });
    }
    if (!query.StunServer.empty())
        Start(race, TPublicAddressSource::Stun, [server = query.StunServer, deadline] {
            return StunReportedAddress(server, deadline);
        });
    if (!query.LookupUrl.empty())
        Start(race, TPublicAddressSource::Http,
              [url = query.LookupUrl, deadline] { return HttpReportedAddress(url, deadline); });

    std::unique_lock lock(race->mutex);
    race->changed.wait_until(lock, deadline,
                             [&] { return race->address.has_value() || race->running == 0; });
    TPublicAddressResult result;
    result.Address = race->address;
    result.Source = race->source;
    if (!result.Address) {
        if (race->running > 0)
            result.Failure = "no answer within " + BoundText(query.Bound);
        for (const std::string& failure : race->failures)
            result.Failure += (result.Failure.empty() ? "" : "; ") + failure;
        if (result.Failure.empty())
            result.Failure = "nothing to ask";
    }
    return result;
}

QFuture<TPublicAddressResult> FindPublicAddressAsync(TPublicAddressQuery query) {
    QPromise<TPublicAddressResult> promise;
    QFuture<TPublicAddressResult> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), query = std::move(query)]() mutable {
        promise.addResult(FindPublicAddress(query));
        promise.finish();
    }).detach();
    return future;
}
