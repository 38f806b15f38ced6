// The front panel of a switch in the information window: one picture and one number per port, in
// the fixed layouts of the 10-, 18- and 26-port models.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

struct FACE_PORT_S
{
    int portId = 0;
    QString portName;
    QString iconPath;
};

// Where one port goes on a panel of `count` ports (10, 18 or 26): the block it sits in, its grid
// cells, the number it shows and how its picture is drawn.
struct FacePortPlace
{
    enum Box { NoBox, BoxFirst, BoxSecond };

    int block = 0;
    int numberRow = 0;
    int pictureRow = 0;
    int column = 0;
    int number = 0;
    bool upsideDown = false;
    bool upperRow = true;
    Box box = NoBox;
};

// Pure: the place of the port at 0-based position i whose id is portId.
FacePortPlace facePortPlace(int count, int i, int portId);

class CDevFaceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CDevFaceWidget(int portCount);
    ~CDevFaceWidget() override;

    void drawPanel10(QList<FACE_PORT_S> ports);
    void drawPanel18(QList<FACE_PORT_S> ports);
    void drawPanel26(QList<FACE_PORT_S> ports);

private:
    void drawPanel(const QList<FACE_PORT_S> &ports);

    int m_portCount;
};
