// A style plugin that only records that it was loaded (the client then keeps its default style).
#include "marker.h"

#include <QObject>

namespace {
const int anchor = 0; // an address inside this plugin
}

class MarkerStyle : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QStyleFactoryInterface" FILE "markerstyle.json")
public:
    MarkerStyle() { leaveLoadedMarker(&anchor); }
};

#include "markerstyle.moc"
