// A plugin that offers the "offscreen" platform but only records that it was loaded: Qt then takes the
// real platform plugin. Stands for code another user wants the client to run.
#include "marker.h"

#include <QObject>

namespace {
const int anchor = 0; // an address inside this plugin
}

class MarkerPlatform : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "markerplatform.json")
public:
    MarkerPlatform() { leaveLoadedMarker(&anchor); }
};

#include "markerplatform.moc"
