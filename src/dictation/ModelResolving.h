#pragma once

#include <QString>

#include <optional>

// Maps a model identifier to its installed file.
class ModelResolving
{
public:
    virtual ~ModelResolving() = default;
    // Local path of the model file, or none when the id is absent, unknown or not installed.
    virtual std::optional<QString> modelURL(const std::optional<QString> &modelID) const = 0;
};
