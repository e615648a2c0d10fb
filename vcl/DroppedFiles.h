#pragma once

#include <optional>
#include <string>
#include <vector>

class QMimeData;

// The paths of a drag from a file manager: one per URL, in the file system's own bytes (a URL carries a name that
// is not UTF-8 percent-encoded, and it is decoded to those bytes, not through a QString). Nothing unless there is
// at least one URL and every one of them is a plain local file URL: a web address, a URL with a query or
// fragment, one naming another host, or a drag of text alone gives nothing.
std::optional<std::vector<std::string>> LocalPathsOf(const QMimeData* data);
