/*
 * Turns a drag's URLs into local file paths. The result is all or nothing: one URL that is not a
 * plain local file on this host rejects the whole drop.
 */
#include "vcl/DroppedFiles.h"

#include <QByteArray>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

namespace {

bool IsThisHost(const QString& host)
{
    // A file URL names this host when its host is empty, is "localhost", or is this machine's host
    // name, compared without case.
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<std::vector<std::string>> LocalPathsOf(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment() || !IsThisHost(url.host()))
            return std::nullopt;
        // The fully encoded path is pure ASCII, so Latin-1 keeps it unchanged, and
        // percent-decoding it gives the raw bytes: "a%20b" becomes "a b", and a non-UTF-8 byte
        // stays as it is.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (path.isEmpty() || path.contains('\0'))
            return std::nullopt;
        paths.push_back(path.toStdString());
    }
    return paths;
}
