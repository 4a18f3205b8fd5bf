#pragma once
// The sentences of the model store, in one place.

#include "DownloadState.h"

#include <QString>

namespace ModelMessages {

// The sentence shown beside a model whose download failed.
QString downloadFailed(const DownloadError &error);

} // namespace ModelMessages
