/*
 * Keeps the activeModelID setting on an installed catalogue model. Each choice is checked against
 * the store's catalogue and installed set, and the fallback is the first installed entry in
 * catalogue order. A deletion cancels the dictation through the stored callback before the store
 * removes any file.
 */
#include "ActiveModelRules.h"

ActiveModelRules::ActiveModelRules(AppSettings &settings, ModelStore &store, std::function<void()> cancelDictation)
    : m_settings(settings), m_store(store), m_cancelDictation(std::move(cancelDictation))
{
}

std::optional<QString> ActiveModelRules::firstInstalledModelID() const
{
    for (const SpeechModel &entry : m_store.catalog())
        if (m_store.installed().contains(entry.id))
            return entry.id;
    return std::nullopt;
}

void ActiveModelRules::selectModel(const QString &id)
{
    const auto entry = m_store.model(id);
    if (entry && m_store.installed().contains(entry->id))
        m_settings.setActiveModelID(entry->id);
}

void ActiveModelRules::deleteModel(const SpeechModel &model)
{
    // The dictation is cancelled before the file is removed, and only when the deleted model is
    // the active one; an empty callback is skipped.
    if (m_settings.activeModelID() == model.id && m_cancelDictation)
        m_cancelDictation();
    m_store.remove(model);
    if (m_settings.activeModelID() == model.id)
        m_settings.setActiveModelID(firstInstalledModelID());
}

void ActiveModelRules::deleteAllModels()
{
    if (m_cancelDictation)
        m_cancelDictation();
    m_store.deleteAll();
    m_settings.setActiveModelID(std::nullopt);
}

void ActiveModelRules::repairActiveModel()
{
    const auto active = m_store.model(m_settings.activeModelID());
    if (active && m_store.installed().contains(active->id))
        return;
    m_settings.setActiveModelID(firstInstalledModelID());
}
