/*
 * Fetches one page with Qt Network inside a local event loop that ends when the reply finishes,
 * the deadline timer fires or the body grows past the limit, while the readyRead handler drains
 * the reply in ReadSize blocks as data comes. Afterwards the outcome is sorted in a fixed order:
 * too large, then timed out, then a network or HTTP error, and only then a fetched body.
 */
#include "app/modules/page_fetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

namespace {

// What the fetch reads at a time, and so the most it holds beyond its limit.
constexpr qint64 ReadSize = 64 * 1024;

} // namespace

TFetchedPage FetchPage(const std::string& url, int maxRedirects, int timeoutSeconds,
                       size_t maxBytes) {
    TFetchedPage result;
    QNetworkAccessManager manager;
    // As a browser: on to where the server points, but never from https down to http.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    // The unique_ptr owns the reply; declared after the manager, it deletes the reply first when
    // the fetch returns.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The body is taken as it comes, so that an endless one is never held whole.
    reply->setReadBufferSize(ReadSize);

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool tooLarge = false;
    // Stops at the first block that takes the body past maxBytes: with maxBytes 100000, blocks of
    // 65536 give 65536 and then 131072, which aborts, so at most maxBytes plus ReadSize bytes are
    // ever held.
    const auto take = [&] {
        while (!tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray block = reply->read(ReadSize);
            result.Body.append(block.constData(), static_cast<size_t>(block.size()));
            if (result.Body.size() > maxBytes) {
                tooLarge = true;
                reply->abort();
                loop.quit();
            }
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    // With timeoutSeconds 0 or less the timer never starts, and only the reply's own end leaves
    // the loop.
    if (timeoutSeconds > 0)
        deadline.start(std::chrono::seconds(timeoutSeconds));
    // Skips the loop when the reply finished before the connections were made, since its finished
    // signal would not come again.
    if (!reply->isFinished())
        loop.exec();

    // Reads what arrived after the last readyRead, so a reply that finished normally leaves its
    // whole body.
    if (!tooLarge)
        take();
    if (tooLarge) {
        result.Body.clear();
        result.Fault =
            QCoreApplication::translate("PageFetch", "The page at %1 is larger than %2 "
                                                     "bytes; its fetch was stopped there")
                .arg(QString::fromStdString(url))
                .arg(qulonglong(maxBytes))
                .toStdString();
        return result;
    }
    if (timedOut) {
        result.Body.clear();
        result.Fault = QCoreApplication::translate("PageFetch", "The page at %1 did not arrive "
                                                                "within %2 s")
                           .arg(QString::fromStdString(url))
                           .arg(timeoutSeconds)
                           .toStdString();
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        // An HTTP status of 400 or more gives a reason such as "HTTP 404 Not Found"; any other
        // failure, such as a refused connection, gives Qt's error text.
        const std::string reason =
            status.toInt() >= 400 ? "HTTP " + std::to_string(status.toInt()) + " " +
                                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                            .toString()
                                            .toStdString()
                                  : reply->errorString().toStdString();
        result.Body.clear();
        result.Fault = CouldNotFetch(url, reason);
        return result;
    }
    result.Fetched = true;
    return result;
}

std::string CouldNotFetch(const std::string& url, const std::string& reason) {
    return QCoreApplication::translate("PageFetch", "The page at %1 could not be fetched (%2)")
        .arg(QString::fromStdString(url), QString::fromStdString(reason))
        .toStdString();
}
