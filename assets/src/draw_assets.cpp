// Draws Ovrin's pictures: the mascot strips and faces, the default and sample
// avatars, the tray icon and the program's icon. Everything is painted here with QPainter; the
// output is committed under assets/ (scripts/draw-assets runs this).
//
//   draw_assets <assets folder>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// ink is the outline colour for every Pen stroke, and it also fills the pupils and the people's
// eyes.
const QColor ink = QColor::fromRgba(0xFF1E1B2E);
const QColor violet = QColor::fromRgba(0xFF6D4AFF);
const QColor deepViolet = QColor::fromRgba(0xFF4B2FD6);
const QColor lavender = QColor::fromRgba(0xFFE3DBFF);
const QColor paleViolet = QColor::fromRgba(0xFFEEE9FF);
const QColor yellow = QColor::fromRgba(0xFFFFD43B);
const QColor orange = QColor::fromRgba(0xFFFF8A3D);
const QColor green = QColor::fromRgba(0xFF3FBF7F);
const QColor coral = QColor::fromRgba(0xFFFF8F7A);
const QColor white = Qt::white;
constexpr double pi = 3.14159265358979;

// Everything is drawn on a 100 × 100 design grid, scaled to the picture.
struct Pen
{
    // Shapes are drawn by painting order, later over earlier, so each draw function calls these in
    // back-to-front order.
    QPainter &p;
    double w;
    // A negative width means "use w", the Pen's default outline width. Both calls leave their pen
    // and brush set on the painter afterwards.
    void fill(const QPainterPath &path, const QColor &c, double width = -1)
    {
        p.setBrush(c);
        p.setPen(QPen(ink, width < 0 ? w : width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    void line(const QPainterPath &path, double width = -1, const QColor &c = ink)
    {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, width < 0 ? w : width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
};

QPainterPath ellipse(QPointF c, double rx, double ry)
{
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    return path;
}

QPainterPath roundRect(QRectF r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// One pose of the mascot: a round violet creature with a lavender belly, two
// big eyes, a small beak-like smile and stubby arms.
struct Pose
{
    double hop = 0;        // lift off the ground, design units
    double squash = 0;     // > 0 wider and lower, < 0 taller
    double leftArm = 200;  // arm angles in degrees, 0 = pointing right, 90 = down
    double rightArm = -20;
    bool blink = false;
    bool wink = false;
    double armLength = 16;
    double look = 0;       // pupils sideways, -1 … 1
    double lookDown = 0;   // pupils down, 0 … 1
    int mouth = 0;         // 0 smile, 1 open, 2 chewing, 3 grin
    bool cheeks = false;
    std::function<void(Pen &, QPointF leftHand, QPointF rightHand)> prop; // drawn over the hands
};

// The y axis grows downward, so 90° points down. For example, 200° at length 16 gives about
// (-15.0, -5.5): the hand goes out to the left and slightly up.
QPointF armEnd(QPointF shoulder, double degrees, double length)
{
    const double a = degrees * pi / 180;
    return shoulder + QPointF(std::cos(a), std::sin(a)) * length;
}

void drawMascot(QPainter &p, const Pose &pose)
{
    Pen pen{p, 3.2};
    // Squash widens the body by half as much as it shortens it. With squash 0.08, sx is 1.04 and
    // sy is 0.92, so the body is about 66.6 × 57.0.
    const double sx = 1 + pose.squash * 0.5;
    const double sy = 1 - pose.squash;
    const double ground = 90;
    const double bodyH = 62 * sy;
    const double bodyW = 64 * sx;
    // The body's base sits 4 units above the ground line at 90, less any hop, and its centre is
    // half the body height above that base.
    const double bottom = ground - pose.hop - 4;
    const QPointF c(50, bottom - bodyH / 2);

    // Shadow on the ground shrinks as it hops.
    p.setPen(Qt::NoPen);
    QColor shade = ink;
    shade.setAlphaF(0.16);
    p.setBrush(shade);
    // The shadow narrows linearly as the hop grows. A hop of 9 gives 26 × 0.775 = 20.15, and a hop
    // of 40 would shrink it to nothing.
    const double sw = 26 * (1 - pose.hop / 40);
    p.drawEllipse(QPointF(50, ground), sw, 3.2);

    // Feet.
    for (double dx : {-12.0, 12.0})
        pen.fill(ellipse(QPointF(50 + dx * sx, bottom + 1), 7, 4), orange, 2.6);

    const QPointF leftShoulder = c + QPointF(-bodyW / 2 + 5, 6 * sy);
    const QPointF rightShoulder = c + QPointF(bodyW / 2 - 5, 6 * sy);
    const QPointF leftHand = armEnd(leftShoulder, pose.leftArm, pose.armLength);
    const QPointF rightHand = armEnd(rightShoulder, pose.rightArm, pose.armLength);
    // Each arm is a thick ink stroke with a thinner violet one on top, which leaves an ink edge of
    // (9.5 − 4.5) / 2 = 2.5 units on each side.
    auto arm = [&](QPointF from, QPointF to) {
        QPainterPath a;
        a.moveTo(from);
        a.lineTo(to);
        pen.line(a, 9.5);
        pen.line(a, 4.5, violet);
    };
    // The arms are drawn before the body, so the body covers the shoulder ends.
    arm(leftShoulder, leftHand);
    arm(rightShoulder, rightHand);

    // Body: slightly pear shaped, with two ear tufts.
    QPainterPath body;
    const double top = c.y() - bodyH / 2;
    body.moveTo(c.x(), top);
    body.cubicTo(c.x() + bodyW * 0.42, top, c.x() + bodyW * 0.56, c.y() + bodyH * 0.05, c.x() + bodyW * 0.5,
                 c.y() + bodyH * 0.3);
    body.cubicTo(c.x() + bodyW * 0.44, c.y() + bodyH * 0.52, c.x() + bodyW * 0.2, c.y() + bodyH * 0.5, c.x(),
                 c.y() + bodyH * 0.5);
    body.cubicTo(c.x() - bodyW * 0.2, c.y() + bodyH * 0.5, c.x() - bodyW * 0.44, c.y() + bodyH * 0.52,
                 c.x() - bodyW * 0.5, c.y() + bodyH * 0.3);
    body.cubicTo(c.x() - bodyW * 0.56, c.y() + bodyH * 0.05, c.x() - bodyW * 0.42, top, c.x(), top);
    // The tufts are filled before the body, so the body hides their bases and only the tips show.
    for (double side : {-1.0, 1.0}) {
        QPainterPath tuft;
        const QPointF base(c.x() + side * bodyW * 0.24, top + 5);
        tuft.moveTo(base + QPointF(-side * 8, 2));
        tuft.quadTo(base + QPointF(side * 2, -14), base + QPointF(side * 10, -11));
        tuft.quadTo(base + QPointF(side * 8, -2), base + QPointF(side * 6, 4));
        tuft.closeSubpath();
        pen.fill(tuft, deepViolet, 2.8);
    }
    pen.fill(body, violet);

    // Belly.
    pen.fill(ellipse(c + QPointF(0, bodyH * 0.2), bodyW * 0.3, bodyH * 0.24), lavender, 0.01);
    // fill left the ink pen set, so it is cleared before the eyes are drawn.
    p.setPen(Qt::NoPen);

    // Eyes.
    const double eyeY = c.y() - bodyH * 0.12;
    for (int side : {-1, 1}) {
        const QPointF e(c.x() + side * bodyW * 0.19, eyeY);
        // A wink closes only the eye on side 1, while a blink closes both. A closed eye is drawn
        // as a curved lid line, and the loop skips the white and the pupil.
        const bool shut = pose.blink || (pose.wink && side == 1);
        if (shut) {
            QPainterPath lid;
            lid.moveTo(e + QPointF(-7, 0));
            lid.quadTo(e + QPointF(0, 5), e + QPointF(7, 0));
            pen.line(lid, 3.2);
            continue;
        }
        pen.fill(ellipse(e, 9, 10.5), white, 2.8);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // look moves the pupils up to 3.2 units sideways. lookDown moves them up to 3.5 units
        // below their resting offset of 1.5.
        const QPointF pupil = e + QPointF(pose.look * 3.2, 1.5 + pose.lookDown * 3.5);
        p.drawEllipse(pupil, 4.6, 5.4);
        p.setBrush(white);
        p.drawEllipse(pupil + QPointF(-1.6, -2), 1.5, 1.5);
    }

    if (pose.cheeks) {
        QColor blush = coral;
        blush.setAlphaF(0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(blush);
        p.drawEllipse(QPointF(c.x() - bodyW * 0.33, eyeY + 11), 5, 3);
        p.drawEllipse(QPointF(c.x() + bodyW * 0.33, eyeY + 11), 5, 3);
    }

    // Mouth.
    const QPointF m(c.x(), eyeY + 12);
    QPainterPath mouth;
    // Any mouth value other than 1, 2 or 3 falls to the default smile.
    switch (pose.mouth) {
    case 1:
        mouth.addEllipse(m + QPointF(0, 1.5), 4.5, 4.5);
        pen.fill(mouth, coral, 2.6);
        break;
    case 2:
        mouth.moveTo(m + QPointF(-5, 1));
        mouth.quadTo(m + QPointF(-2.5, -1.5), m + QPointF(0, 1));
        mouth.quadTo(m + QPointF(2.5, -1.5), m + QPointF(5, 1));
        pen.line(mouth, 2.8);
        break;
    case 3:
        mouth.moveTo(m + QPointF(-7, -1));
        mouth.quadTo(m + QPointF(0, 9), m + QPointF(7, -1));
        mouth.closeSubpath();
        pen.fill(mouth, white, 2.6);
        break;
    default:
        mouth.moveTo(m + QPointF(-6, -1));
        mouth.quadTo(m + QPointF(0, 5), m + QPointF(6, -1));
        pen.line(mouth, 3);
    }

    // Hands over everything but the prop.
    for (QPointF h : {leftHand, rightHand})
        pen.fill(ellipse(h, 5.2, 5.2), violet, 2.6);
    // The prop is drawn last, so it lies over the hands and everything else.
    if (pose.prop)
        pose.prop(pen, leftHand, rightHand);
}

QImage canvas(int w, int h)
{
    // The image starts fully transparent, so only the painted shapes are opaque.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Paints `draw` on the 100 × 100 grid into the square at `x`.
void paintFrame(QImage &img, int x, int side, const std::function<void(QPainter &)> &draw)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The clip keeps each frame inside its own square of a strip, and the scale maps the 100-unit
    // grid to side pixels, so at 256 one unit is 2.56 px.
    p.setClipRect(QRect(x, 0, side, side));
    p.translate(x, 0);
    p.scale(side / 100.0, side / 100.0);
    draw(p);
}

void sparkle(Pen &pen, QPointF c, double r)
{
    // The four curves are pulled in towards the centre, which gives a four-pointed star with
    // concave sides.
    QPainterPath s;
    s.moveTo(c + QPointF(0, -r));
    s.quadTo(c, c + QPointF(r, 0));
    s.quadTo(c, c + QPointF(0, r));
    s.quadTo(c, c + QPointF(-r, 0));
    s.quadTo(c, c + QPointF(0, -r));
    pen.fill(s, yellow, 2.2);
}

Pose idlePose(int i, int n)
{
    // A hop with a wave; the last frames settle with a blink.
    Pose pose;
    // t runs from 0 up to (n − 1) / n and never reaches 1, so the looped strip does not repeat its
    // first frame.
    const double t = double(i) / n;
    // The hop happens only in the first half of the cycle, where the sine is positive. With n = 8,
    // i = 2 gives t = 0.25 and a hop of 9.
    pose.hop = std::max(0.0, std::sin(t * 2 * pi)) * 9;
    // Frames 0 and n/2 get a fixed squash for touching the ground, and the others stretch while
    // airborne. With n = 8, i = 4 gives 0.08 and i = 2 gives -0.05.
    pose.squash = i == 0 ? 0.06 : (i == n / 2 ? 0.08 : -std::max(0.0, std::sin(t * 2 * pi)) * 0.05);
    // At twice the cycle rate, the right arm waves between -95° and -25°.
    pose.rightArm = -60 + 35 * std::sin(t * 4 * pi);
    pose.leftArm = 160;
    pose.blink = i == n - 2;
    pose.mouth = i >= 2 && i <= 4 ? 3 : 0;
    return pose;
}

Pose workPose(int i, int n)
{
    // Writing on a sheet: the pencil hand scribbles, eyes on the paper.
    Pose pose;
    const double t = double(i) / n;
    pose.lookDown = 1;
    pose.look = std::sin(t * 2 * pi) * 0.6;
    pose.leftArm = 120;
    pose.rightArm = 70 + 18 * std::sin(t * 4 * pi);
    pose.squash = 0.02 * std::sin(t * 2 * pi);
    pose.blink = i == 5;
    // The prop captures t, so the written lines grow from frame to frame. At t = 0.5 the first
    // line is 24 units long and the second is 10.
    pose.prop = [t](Pen &pen, QPointF, QPointF hand) {
        QPainterPath sheet = roundRect(QRectF(30, 73, 46, 16), 2.5);
        pen.fill(sheet, white, 2.6);
        QPainterPath lines;
        const double written = 10 + 28 * t;
        lines.moveTo(36, 79);
        lines.lineTo(36 + written, 79);
        lines.moveTo(36, 84);
        lines.lineTo(36 + std::max(0.0, written - 14), 84);
        pen.line(lines, 2, violet);
        QPainterPath pencil;
        // The pencil runs from just below the hand to 10 units above it, with the tip added at the
        // lower end on the paper.
        pencil.moveTo(hand + QPointF(-3, 8));
        pencil.lineTo(hand + QPointF(5, -10));
        pen.line(pencil, 7.5);
        pen.line(pencil, 3.5, yellow);
        QPainterPath tip;
        tip.moveTo(hand + QPointF(-3, 8));
        tip.lineTo(hand + QPointF(-4.5, 12));
        pen.line(tip, 2.6);
    };
    return pose;
}

Pose eatPose(int i, int n)
{
    // Bites an apple: raise, bite, chew, lower.
    Pose pose;
    const double t = double(i) / n;
    // raise peaks in mid-cycle. With n = 8, i = 4 gives raise 1 and a right arm of -50°, up at the
    // mouth, while i = 0 leaves the arm at 60°, down.
    const double raise = std::sin(t * pi);
    pose.rightArm = 60 - 110 * raise;
    pose.leftArm = 150;
    // Frame 3 opens the mouth to bite, and frames 4 to 6 chew, with cheeks and a squash that flips
    // sign on each frame.
    pose.mouth = i == 3 ? 1 : (i >= 4 && i <= 6 ? 2 : 0);
    pose.cheeks = i >= 4 && i <= 6;
    pose.squash = i >= 4 && i <= 6 ? 0.04 * ((i % 2) ? 1 : -1) : 0;
    pose.blink = i == 5;
    pose.lookDown = 0.3 * raise;
    pose.prop = [i](Pen &pen, QPointF, QPointF hand) {
        const QPointF c = hand + QPointF(4, -6);
        QPainterPath apple;
        apple.addEllipse(c, 9, 8.5);
        // From frame 4 on, a circle is cut from the apple's left side to show the bite.
        if (i >= 4) {
            QPainterPath bite;
            bite.addEllipse(c + QPointF(-9, -3), 4.5, 4.5);
            apple = apple.subtracted(bite);
        }
        pen.fill(apple, green, 2.6);
        QPainterPath stem;
        stem.moveTo(c + QPointF(0, -8));
        stem.quadTo(c + QPointF(1, -12), c + QPointF(3, -13));
        pen.line(stem, 2.4);
    };
    return pose;
}

Pose trainPose(int i, int n)
{
    // Presses a dumbbell overhead and back down.
    Pose pose;
    const double t = double(i) / n;
    // up goes 0 → 1 → 0 over the cycle. With n = 7 and i = 3, up is about 0.95, so the arms reach
    // about 258° and -78° at length 33 and the eyes blink.
    const double up = (1 - std::cos(t * 2 * pi)) / 2;
    pose.leftArm = 180 + 82 * up;
    pose.rightArm = 0 - 82 * up;
    pose.armLength = 16 + 18 * up;
    // The body crouches wider at the bottom of the press (0.07) and stretches taller at the top
    // (-0.04).
    pose.squash = 0.07 * (1 - up) - 0.04 * up;
    pose.mouth = up > 0.6 ? 3 : 2;
    pose.blink = up > 0.9;
    pose.prop = [](Pen &pen, QPointF l, QPointF r) {
        QPainterPath bar;
        bar.moveTo(l);
        bar.lineTo(r);
        pen.line(bar, 6);
        pen.line(bar, 2.5, lavender);
        for (QPointF end : {l, r}) {
            // dir is the unit vector from the left hand to the right one. The floor of 1 avoids
            // dividing by zero when the hands coincide. Each plate sits 4 units beyond its hand
            // along the bar.
            const QPointF dir = (r - l) / std::max(1.0, std::hypot((r - l).x(), (r - l).y()));
            const QPointF out = end == l ? end - dir * 4 : end + dir * 4;
            QPainterPath plate = roundRect(QRectF(out - QPointF(4.5, 8), QSizeF(9, 16)), 2.5);
            pen.fill(plate, orange, 2.6);
        }
    };
    return pose;
}

bool save(const QImage &img, const QString &path)
{
    // The folder is created first, so the writer can open the file in a fresh output tree.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path);
    if (path.endsWith(".webp"))
        writer.setQuality(100); // lossless
    // On failure the error goes to stderr and the caller's ok flag is cleared; on success the
    // written path is printed to stdout.
    if (!writer.write(img)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool strip(const QString &dir, const QString &name, int frames, Pose (*pose)(int, int))
{
    // The frames sit side by side in one row, so 8 frames make a 2048 × 256 image.
    const int side = 256;
    QImage img = canvas(side * frames, side);
    for (int i = 0; i < frames; ++i)
        paintFrame(img, i * side, side, [&](QPainter &p) {
            // A little smaller than the frame, so props held out stay inside it.
            p.translate(50, 94);
            p.scale(0.86, 0.86);
            p.translate(-50, -94);
            drawMascot(p, pose(i, frames));
        });
    return save(img, dir + "/mascot/" + name + "-sprite.webp");
}

bool face(const QString &dir, const QString &name)
{
    // Head and shoulders filling the square, cut off by its lower edge.
    const int side = 256;
    QImage img = canvas(side, side);
    paintFrame(img, 0, side, [&](QPainter &p) {
        // Scaling 1.55 times about the top centre, after moving up 14 units, fills the square with
        // the head and pushes the feet off the bottom.
        p.translate(50, 0);
        p.scale(1.55, 1.55);
        p.translate(-50, -14);
        Pose pose;
        // "smile" grins and "wink" winks. Every name except "wave" gets cheeks, and "wave" instead
        // raises the right arm with an open mouth.
        pose.mouth = name == "smile" ? 3 : 0;
        pose.wink = name == "wink";
        pose.cheeks = name != "wave";
        if (name == "wave") {
            pose.rightArm = -75;
            pose.mouth = 1;
        }
        drawMascot(p, pose);
    });
    return save(img, dir + "/mascot/face-" + name + ".png");
}

// A person from the chest up on a transparent ground.
struct Person
{
    QColor skin;
    QColor hair;
    QColor shirt;
    int hairStyle = 0; // 0 short, 1 long, 2 bun, 3 curly, 4 bald, 5 bob, 6 spiky
    bool glasses = false;
    bool beard = false;
    bool cap = false;
    bool earrings = false;
};

void drawPerson(QPainter &p, const Person &who)
{
    Pen pen{p, 3.0};
    // Parts are painted back to front: long hair, body, neck, bun, ears, head, earrings, hair,
    // cap, beard, then the face.
    const QPointF head(50, 40);
    // Long hair falls behind the shoulders.
    if (who.hairStyle == 1) {
        QPainterPath back = roundRect(QRectF(27, 30, 46, 52), 18);
        pen.fill(back, who.hair);
    }
    QPainterPath body;
    body.moveTo(14, 100);
    body.cubicTo(14, 76, 28, 68, 50, 68);
    body.cubicTo(72, 68, 86, 76, 86, 100);
    pen.fill(body, who.shirt);
    QPainterPath collar;
    collar.moveTo(40, 69.5);
    collar.quadTo(50, 80, 60, 69.5);
    pen.line(collar, 2.6);
    QPainterPath neck = roundRect(QRectF(43, 56, 14, 15), 5);
    pen.fill(neck, who.skin.darker(108));
    if (who.hairStyle == 2)
        pen.fill(ellipse(head + QPointF(0, -24), 9, 8), who.hair);
    for (double side : {-1.0, 1.0})
        pen.fill(ellipse(head + QPointF(side * 19, 3), 4.5, 6), who.skin);
    pen.fill(ellipse(head, 19, 21), who.skin);
    if (who.earrings)
        for (double side : {-1.0, 1.0})
            pen.fill(ellipse(head + QPointF(side * 19.5, 11), 2.2, 2.2), yellow, 1.8);

    QPainterPath hair;
    switch (who.hairStyle) {
    case 3: // curly
        // Nine circles of radius 7 are spaced π/8 apart along the upper half of a radius-18 ring.
        // simplified merges them into one outline, so the overlaps are not stroked.
        for (int i = 0; i < 9; ++i) {
            const double a = pi + i * pi / 8;
            hair.addEllipse(head + QPointF(std::cos(a) * 18, std::sin(a) * 18 - 2), 7, 7);
        }
        hair = hair.simplified();
        break;
    case 4: // bald: a shine instead
        break;
    case 6: // spiky
        hair.moveTo(head + QPointF(-20, 0));
        // Seven points run from x = -20 to 20, alternating between heights -18 and -30, to make
        // the spikes.
        for (int i = 0; i <= 6; ++i) {
            const double x = -20 + i * 40.0 / 6;
            hair.lineTo(head + QPointF(x, i % 2 ? -30 : -18));
        }
        hair.lineTo(head + QPointF(20, 0));
        hair.quadTo(head + QPointF(0, -10), head + QPointF(-20, 0));
        break;
    default: {
        // Styles 0, 1, 2, 5 and any unlisted value share this cap. Long hair and the bob reach
        // down to y + 14, and the bob's fringe sits 10 units lower.
        const double fringe = who.hairStyle == 5 ? 6 : -4;
        hair.moveTo(head + QPointF(-20, who.hairStyle == 1 || who.hairStyle == 5 ? 14 : 2));
        hair.cubicTo(head + QPointF(-24, -26), head + QPointF(24, -30), head + QPointF(20, who.hairStyle == 1 || who.hairStyle == 5 ? 14 : 2));
        hair.quadTo(head + QPointF(14, fringe - 6), head + QPointF(0, fringe - 8));
        hair.quadTo(head + QPointF(-12, fringe - 8), head + QPointF(-20, who.hairStyle == 1 || who.hairStyle == 5 ? 14 : 2));
    }
    }
    // Bald leaves the path empty, so no hair is filled and the shine is drawn instead.
    if (!hair.isEmpty())
        pen.fill(hair, who.hair);
    if (who.hairStyle == 4) {
        QPainterPath shine;
        shine.moveTo(head + QPointF(-9, -14));
        shine.quadTo(head + QPointF(-4, -18), head + QPointF(2, -17));
        pen.line(shine, 2.4, white);
    }
    if (who.cap) {
        QPainterPath cap;
        cap.moveTo(head + QPointF(-20, -6));
        cap.cubicTo(head + QPointF(-20, -28), head + QPointF(20, -28), head + QPointF(20, -6));
        cap.closeSubpath();
        pen.fill(cap, violet);
        pen.fill(roundRect(QRectF(head + QPointF(2, -10), QSizeF(26, 6)), 3), deepViolet);
    }
    if (who.beard) {
        QPainterPath beard;
        beard.moveTo(head + QPointF(-18, 4));
        beard.cubicTo(head + QPointF(-16, 28), head + QPointF(16, 28), head + QPointF(18, 4));
        beard.quadTo(head + QPointF(0, 27), head + QPointF(-18, 4));
        pen.fill(beard, who.hair);
    }
    // Face.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(head + QPointF(-7, 2), 2.4, 2.8);
    p.drawEllipse(head + QPointF(7, 2), 2.4, 2.8);
    QColor blush = coral;
    blush.setAlphaF(0.45);
    p.setBrush(blush);
    p.drawEllipse(head + QPointF(-12, 9), 3.5, 2.2);
    p.drawEllipse(head + QPointF(12, 9), 3.5, 2.2);
    QPainterPath smile;
    smile.moveTo(head + QPointF(-5, 10.5));
    smile.quadTo(head + QPointF(0, 15), head + QPointF(5, 10.5));
    pen.line(smile, 2.6);
    if (who.glasses) {
        // The glasses are rings around each eye at ±7, joined by a short bridge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2.4));
        p.drawEllipse(head + QPointF(-7, 2), 6, 5.5);
        p.drawEllipse(head + QPointF(7, 2), 6, 5.5);
        p.drawLine(head + QPointF(-1, 2), head + QPointF(1, 2));
    }
}

bool person(const QString &path, const Person &who)
{
    const int side = 320;
    QImage img = canvas(side, side);
    paintFrame(img, 0, side, [&](QPainter &p) { drawPerson(p, who); });
    return save(img, path);
}

// The mascot's head in a violet disc, readable at 16 px.
void drawHead(QPainter &p)
{
    // The thick strokes of 6 and 5.5 keep the face readable when the 100-unit grid is scaled down
    // to a few pixels.
    Pen pen{p, 6};
    pen.fill(ellipse(QPointF(50, 52), 42, 40), violet);
    p.setPen(Qt::NoPen);
    for (double x : {33.0, 67.0}) {
        pen.fill(ellipse(QPointF(x, 46), 12, 14), white, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(x, 49), 6.5, 7.5);
    }
    QPainterPath mouth;
    mouth.moveTo(40, 70);
    mouth.quadTo(50, 78, 60, 70);
    pen.line(mouth, 5.5);
}

bool trayIcon(const QString &dir)
{
    const int side = 64;
    QImage img = canvas(side, side);
    paintFrame(img, 0, side, drawHead);
    return save(img, dir + "/tray/tray-color.png");
}

// The program's icon as a picture of any size: the tray's head on a
// lavender tile. The build renders it at the sizes desktops ask for.
bool appIcon(const QString &dir)
{
    const QString path = dir + "/icon/ovrin.svg";
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSvgGenerator svg;
    svg.setFileName(path);
    // The 100 × 100 view box lets the grid units be used unscaled, while the nominal size is 256.
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRectF(0, 0, 100, 100));
    svg.setTitle("Ovrin");
    svg.setDescription("The Ovrin program icon");
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
        return false;
    }
    p.setRenderHint(QPainter::Antialiasing);
    Pen pen{p, 4};
    pen.fill(roundRect(QRectF(4, 4, 92, 92), 22), lavender);
    // The head is scaled to 82% about the tile centre, and the translate of -52 moves the disc's
    // centre onto it.
    p.translate(50, 50);
    p.scale(0.82, 0.82);
    p.translate(-50, -52);
    drawHead(p);
    p.end();
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the tool run without a display, and it must be set before
    // QGuiApplication is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A missing folder argument exits with 2, a failed write with 1 and a full run with 0.
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_assets <assets folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Each result is folded into ok with &=, so a failure does not stop the rest; every file is
    // still attempted.
    bool ok = true;
    // Frame counts as the sprite table plays them.
    ok &= strip(dir, "ovrin", 8, idlePose);
    ok &= strip(dir, "work", 8, workPose);
    ok &= strip(dir, "eat", 8, eatPose);
    ok &= strip(dir, "train", 7, trainPose);
    for (const char *f : {"smile", "wink", "wave"})
        ok &= face(dir, f);
    {
        QImage img = canvas(256, 256);
        paintFrame(img, 0, 256, [](QPainter &p) { drawMascot(p, Pose{}); });
        ok &= save(img, dir + "/mascot/ovrin.png");
    }
    {
        QImage img = canvas(256, 256);
        paintFrame(img, 0, 256, [](QPainter &p) {
            Pose pose;
            pose.hop = 6;
            pose.leftArm = 215;
            pose.rightArm = -35;
            pose.mouth = 3;
            pose.cheeks = true;
            drawMascot(p, pose);
            Pen pen{p, 3};
            sparkle(pen, QPointF(14, 18), 8);
            sparkle(pen, QPointF(86, 14), 6);
            sparkle(pen, QPointF(90, 44), 4.5);
        });
        ok &= save(img, dir + "/mascot/done.png");
    }

    const QColor skins[] = {QColor(0xF6D3B3), QColor(0xE8B48C), QColor(0xC68A5E), QColor(0x8D5A3B), QColor(0xFBE1CF)};
    // Fields are filled in declaration order: skin, hair, shirt, hairStyle, then glasses, beard,
    // cap and earrings. Any omitted trailing fields stay false.
    ok &= person(dir + "/avatar/default.png", {skins[0], ink, violet, 0});
    ok &= person(dir + "/avatar/default-f.png", {skins[0], QColor(0x5B3A29), yellow, 1, false, false, false, true});
    const Person samples[10] = {
        {skins[1], QColor(0x2B2B2B), green, 3},
        {skins[4], QColor(0xE0A93B), coral, 5, true},
        {skins[3], ink, yellow, 4, false, true},
        {skins[0], QColor(0xB5452E), lavender, 2, false, false, false, true},
        {skins[2], QColor(0x3A2A1E), orange, 0, false, false, true},
        {skins[1], QColor(0x7A4B2A), paleViolet, 1, true},
        {skins[3], QColor(0x1E1B2E), violet, 6},
        {skins[4], QColor(0x9C95B8), green, 0, true, true},
        {skins[2], QColor(0x2B2B2B), coral, 5, false, false, false, true},
        {skins[0], QColor(0xE0A93B), deepViolet, 3, true},
    };
    for (int i = 0; i < 10; ++i)
        ok &= person(dir + QStringLiteral("/avatar/samples/%1.png").arg(i + 1, 2, 10, QLatin1Char('0')), samples[i]);
    ok &= trayIcon(dir);
    ok &= appIcon(dir);
    return ok ? 0 : 1;
}
