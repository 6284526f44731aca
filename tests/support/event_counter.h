// Counts the events of one type that an object receives, as an event filter: the queued calls
// from other threads (QEvent::MetaCall), the layout requests of a widget, and so on.
#pragma once

#include <QEvent>
#include <QObject>

namespace kv::test {

class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : _type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == _type) ++count;
        return false;
    }

private:
    QEvent::Type _type;
};

}  // namespace kv::test
