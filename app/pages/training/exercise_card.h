#pragma once

// One exercise on the training page: its bubbles to tick, weight chips and,
// in edit mode, a field for every number. The card never writes text: it
// reports a done count or a list of sets to the page.

#include "journal/grammar/training.h"
#include "kit/arranged_widget.h"
#include "pages/training/exercise_rules.h"
#include "pages/training/set_bubble.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ovrin {

class DoneStamp;
class EffectsLayer;
class NumberEdit;
class SetBubbles;
class TextLabel;
class Timer;

class ExerciseCard : public ArrangedWidget
{
public:
    using OnTick = std::function<void(int done)>;
    // sets none deletes the exercise; extent is given only when it changed.
    using OnSets = std::function<void(const std::optional<QList<TSet>> &sets, const std::optional<ExerciseExtent> &extent)>;

    static constexpr int confirmMs = 4000;
    static constexpr double wideAt = 480;

    ExerciseCard(const Exercise &exercise, OnTick onTick, OnSets onSets, bool locked, bool compact,
                 QWidget *parent = nullptr);
    ~ExerciseCard() override;
    // The page's rebuild: a new parse of the day, or a new lock.
    void setExercise(const Exercise &exercise, OnTick onTick, OnSets onSets, bool locked, bool compact);
    // A new lock alone, the exercise as it was.
    void setLocked(bool locked);

    const Exercise &exercise() const { return ex; }
    bool editing() const { return isEditing; }
    bool confirmingDelete() const { return confirmDelete; }
    bool locked() const { return isLocked; }
    const TickWave &tickWave() const { return wave; }
    // The bubbles of the sets, painted as one (none while editing).
    SetBubbles *bubbles() const { return setBubbles; }
    NumberEdit *field(const QString &key) const;
    DoneStamp *stamp() const { return stampWidget; }
    QWidget *addButton() const { return addKey; }
    QWidget *pencilButton() const { return pencilKey; }
    QWidget *deleteButton() const { return deleteKey; }
    QWidget *doneButton() const { return doneKey; }

    void tap(int i);
    void startEdit(std::optional<int> focusSet);
    void stopEdit();
    void add();
    void askDelete();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Field
    {
        NumberEdit *edit = nullptr;
        QWidget *holder = nullptr;
        QString shown;
        qint64 order = 0; // its place in the order Enter walks
    };

    void refresh();
    void sync();
    void commit(std::optional<int> drop = std::nullopt);
    void emitSets(const std::optional<QList<TSet>> &sets, const std::optional<ExerciseExtent> &extent);
    FieldText fieldText() const;
    bool onKey(const QString &key, QKeyEvent *e);
    void onFocus(const QString &key, bool focused);
    void focusField(const QString &key);
    // The field of `key`, made when it is not yet (none when the exercise has no such field).
    NumberEdit *ensureField(const QString &key);
    void makeFieldsIn(const QRect &area); // in the coordinates of the bubbles' room
    QRect fieldBox(const QString &key) const;
    qint64 orderOf(const QString &key) const;
    void forget(Field &f);
    void focusLeft(QWidget *old, QWidget *now);
    bool finished() const;
    double arrange(int width, bool apply) const override;
    QWidget *fieldHolder(const QString &key);
    void placeStamp();

    Exercise ex;
    OnTick onTick;
    OnSets onSets;
    bool isLocked;
    bool compact;

    bool isEditing = false;
    bool confirmDelete = false;
    bool emitted = false;
    std::unique_ptr<Timer> confirmTimer;
    std::map<QString, Field> fields;
    TapRule rule;
    TickWave wave;
    int stampFor = -1;
    std::optional<bool> subtitleFor; // the subtitle shown is of `ex`, for compact windows or not
    std::optional<QString> focusAfterSync;

    QMetaObject::Connection focusWatch;
    EffectsLayer *effects;
    TextLabel *name;
    TextLabel *subtitle;
    SetBubbles *setBubbles;
    std::map<qint64, NumberEdit *> made; // the fields made, in their order
    std::optional<bool> slotsShown;      // the room holds the fields (with the extents or not)
    std::vector<QWidget *> actions;
    QWidget *actionBox = nullptr;
    QPointer<DoneStamp> stampWidget;
    QWidget *addKey = nullptr;
    QWidget *pencilKey = nullptr;
    QWidget *deleteKey = nullptr;
    QWidget *doneKey = nullptr;
};

} // namespace ovrin
