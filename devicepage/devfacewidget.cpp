// Front-panel drawing: the placement rules are a pure function, the widget only builds labels.
#include "devicepage/devfacewidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTransform>

#include <vector>

namespace {
// Sizes and styles for one panel model; lookOf picks one, and both facePortPlace and drawPanel
// read it.
struct PanelLook
{
    QSize picture;
    QSize pictureMinimum;
    int blockHeight;
    // drawPanel makes one block widget per entry here, so the 10-, 18- and 26-port looks have one,
    // three and four blocks.
    std::vector<int> blockStarts;  // first position of each block
    const char *boxFirst;          // style of the picture at count - 2
    const char *boxSecond;         // style of the picture at count - 1
};

const char kPlainPicture[] = "background-color: rgba(163,163,163,0.26);";
const char kNumberStyle[] = "background-color: rgba(119,119,119,0.08);";
const char kBlockStyle[] = "background-color: rgba(130,149,177,0.08);";
// The two-row box pair is drawn on the last column's two ports: the first, in the lower row,
// leaves out its top border and the second, above it, its bottom, so together they read as one
// dashed box.
const char kTwoRowBoxFirst[] = "background-color: rgba(163,163,163,0.26);border-left: 2px dashed #242424;"
                               "border-right: 2px dashed #242424;border-bottom: 2px dashed #242424;";
const char kTwoRowBoxSecond[] = "background-color: rgba(163,163,163,0.26);border-left: 2px dashed #242424;"
                                "border-right: 2px dashed #242424;border-top: 2px dashed #242424;";

const PanelLook &lookOf(int count)
{
    // With a single row the boxed pair sits side by side, so the first style leaves out the right
    // border and the second the left.
    static const PanelLook ten{{40, 40}, {60, 45}, 120, {0},
                               "background-color: rgba(163,163,163,0.26);border-top: 2px dashed #242424;"
                               "border-bottom: 2px dashed #242424;border-left: 2px dashed #242424;",
                               "background-color: rgba(163,163,163,0.26);border-top: 2px dashed #242424;"
                               "border-bottom: 2px dashed #242424;border-right: 2px dashed #242424;"};
    static const PanelLook eighteen{{35, 35}, {65, 40}, 170, {0, 8, 16}, kTwoRowBoxFirst, kTwoRowBoxSecond};
    static const PanelLook twentySix{{35, 35}, {55, 40}, 170, {0, 8, 16, 24}, kTwoRowBoxFirst, kTwoRowBoxSecond};
    // Any count other than 10 or 18 gets the 26-port look.
    return count == 10 ? ten : count == 18 ? eighteen : twentySix;
}
} // namespace

FacePortPlace facePortPlace(int count, int i, int portId)
{
    FacePortPlace place;
    // A port belongs to the last block whose start it has reached: for 18 ports, position 10
    // passes starts 0 and 8 but not 16, so it lands in block 1.
    const std::vector<int> &starts = lookOf(count).blockStarts;
    for (size_t b = 0; b < starts.size(); ++b)
        if (i >= starts[b])
            place.block = int(b);
    if (i == count - 2)
        place.box = FacePortPlace::BoxFirst;
    else if (i == count - 1)
        place.box = FacePortPlace::BoxSecond;

    // One row: the number above the picture, and the port's own id shown rather than its position.
    if (count == 10) {
        place.numberRow = 0;
        place.pictureRow = 1;
        place.column = i;
        place.number = portId;
        return place;
    }
    // Two rows: each column holds a pair, the lower-numbered port below, numbers outside.
    place.column = i / 2;
    // Here the shown number is the position plus one, whatever portId says: position 10 shows 11,
    // in column 5, lower row (number row 3, picture row 2) and drawn upside down; position 11
    // shows 12 above it.
    place.number = i + 1;
    place.upperRow = (i % 2) == 1;
    place.upsideDown = !place.upperRow;
    place.numberRow = place.upperRow ? 0 : 3;
    place.pictureRow = place.upperRow ? 1 : 2;
    return place;
}

CDevFaceWidget::CDevFaceWidget(int portCount)
    : QWidget(nullptr)
    , m_portCount(portCount)
{
}

CDevFaceWidget::~CDevFaceWidget() = default;

// Each of these draws only when the list has exactly the model's port count; any other list leaves
// the widget empty.
void CDevFaceWidget::drawPanel10(QList<FACE_PORT_S> ports)
{
    if (ports.size() == 10)
        drawPanel(ports);
}

void CDevFaceWidget::drawPanel18(QList<FACE_PORT_S> ports)
{
    if (ports.size() == 18)
        drawPanel(ports);
}

void CDevFaceWidget::drawPanel26(QList<FACE_PORT_S> ports)
{
    if (ports.size() == 26)
        drawPanel(ports);
}

void CDevFaceWidget::drawPanel(const QList<FACE_PORT_S> &ports)
{
    const int count = ports.size();
    const PanelLook &look = lookOf(count);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);

    std::vector<QGridLayout *> grids;
    for (size_t b = 0; b < look.blockStarts.size(); ++b) {
        auto *block = new QWidget;
        block->setStyleSheet(kBlockStyle);
        block->setFixedHeight(look.blockHeight);
        auto *grid = new QGridLayout(block);
        grid->setSpacing(0);
        grid->setContentsMargins(20, 20, 20, 20);
        row->addWidget(block);
        grids.push_back(grid);
    }

    for (int i = 0; i < count; ++i) {
        const FACE_PORT_S &port = ports.at(i);
        const FacePortPlace place = facePortPlace(count, i, port.portId);

        // Each image is stretched to the look's picture size, ignoring its aspect ratio, before
        // any rotation.
        QPixmap picture = QPixmap(port.iconPath).scaled(look.picture, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (place.upsideDown)
            picture = picture.transformed(QTransform().rotate(180), Qt::SmoothTransformation);
        auto *pictureLabel = new QLabel;
        // Object names are 1-based positions, matching the shown number on two-row panels.
        pictureLabel->setObjectName(QStringLiteral("facePicture%1").arg(i + 1));
        pictureLabel->setPixmap(picture);
        pictureLabel->setMinimumSize(look.pictureMinimum);
        pictureLabel->setStyleSheet(place.box == FacePortPlace::BoxFirst    ? look.boxFirst
                                    : place.box == FacePortPlace::BoxSecond ? look.boxSecond
                                                                            : kPlainPicture);

        auto *numberLabel = new QLabel(QStringLiteral("%1").arg(place.number));
        numberLabel->setObjectName(QStringLiteral("faceNumber%1").arg(i + 1));
        numberLabel->setFixedHeight(24);
        numberLabel->setStyleSheet(kNumberStyle);

        // Each number and its picture are aligned toward each other: in the upper row the number
        // hugs the bottom and the picture the top, in the lower row the reverse.
        if (count == 10) {
            numberLabel->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
            pictureLabel->setAlignment(Qt::AlignCenter);
        } else if (place.upperRow) {
            numberLabel->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
            pictureLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        } else {
            numberLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            pictureLabel->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
        }
        QGridLayout *grid = grids[size_t(place.block)];
        grid->addWidget(numberLabel, place.numberRow, place.column);
        grid->addWidget(pictureLabel, place.pictureRow, place.column);
    }
}
