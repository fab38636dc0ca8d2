// The platform services the host offers the App, one plug-in per service, each on its own channel
// "vantro.<key>" (the channels and their methods are listed in platform/channels/channel_names.h).
// Each plug-in is a thin mapping onto a Qt facility, or a stand-in where this machine has no such
// service.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantro {

class BinaryMessenger;
class MethodChannel;

// Hands each plug-in its channel, once per key, and keeps the order of registration.
class PluginRegistry {
public:
    // The messenger and the window (the parent of the plug-ins' dialogs) must outlive the registry's
    // plug-ins.
    PluginRegistry(BinaryMessenger &messenger, QWidget *window);

    // The channel "vantro.<key>" for the plug-in of that key.
    MethodChannel channelFor(const QString &key);
    QWidget *window() const { return m_window; }
    const QStringList &keys() const { return m_keys; }

private:
    BinaryMessenger &m_messenger;
    QWidget *m_window;
    QStringList m_keys;
};

// Registers the fourteen plug-ins in their fixed order.
void registerPlatformPlugins(PluginRegistry &registry);

} // namespace vantro
