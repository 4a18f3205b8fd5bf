#pragma once
// The rules that keep the active model (the activeModelID setting) pointing at an installed
// model. They belong to the application model, which owns one of these beside the store.

#include "ModelStore.h"
#include "core/AppSettings.h"

#include <functional>

class ActiveModelRules
{
public:
    // `cancelDictation` stops any dictation in progress (the coordinator's cancel).
    // The settings and the store must outlive the rules.
    ActiveModelRules(AppSettings &settings, ModelStore &store, std::function<void()> cancelDictation);

    // The first installed model in catalogue order, or none.
    std::optional<QString> firstInstalledModelID() const;
    // Makes an installed catalogue model active; anything else changes nothing.
    void selectModel(const QString &id);
    // Deletes the model's file; when it was the active model, a running dictation is cancelled
    // first and the first installed model takes its place.
    void deleteModel(const SpeechModel &model);
    // Cancels any dictation, deletes every model file and clears the active model.
    void deleteAllModels();
    // At start-up: an active model that is unknown or not installed gives way to the first installed one.
    void repairActiveModel();

private:
    AppSettings &m_settings;
    ModelStore &m_store;
    std::function<void()> m_cancelDictation;
};
