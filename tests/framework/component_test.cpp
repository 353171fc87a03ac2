/*
 * Checks that an owner frees the components it owns when it is destroyed, and that a component
 * deleted first leaves its owner's list.
 */
#include "framework/component.h"
#include "support/test_registry.h"

#include <QObject>

namespace {

// Records its destruction in a shared log.
class LoggingComponent : public TComponent {
public:
    LoggingComponent(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), log_(log) {
        Name = std::move(name);
    }
    // This runs before TComponent's destructor, so an owner logs before what it owns. The expected
    // log then shows that components are freed last-added first ("b" before "a"), and each one
    // before its own children.
    ~LoggingComponent() override { log_.push_back(Name); }

private:
    std::vector<std::string>& log_;
};

} // namespace

class ComponentTest : public QObject {
    Q_OBJECT
private slots:
    void ownerFreesItsComponents() {
        std::vector<std::string> log;
        {
            LoggingComponent owner(nullptr, "owner", log);
            auto* a = new LoggingComponent(&owner, "a", log);
            new LoggingComponent(a, "a.child", log);
            new LoggingComponent(&owner, "b", log);
            // Only direct components are counted; a.child belongs to a.
            QCOMPARE(owner.ComponentCount(), 2);
        }
        const std::vector<std::string> expected{"owner", "b", "a", "a.child"};
        QCOMPARE(log, expected);
    }

    void componentDestroyedFirstLeavesItsOwner() {
        std::vector<std::string> log;
        LoggingComponent owner(nullptr, "owner", log);
        auto* a = new LoggingComponent(&owner, "a", log);
        // The deleted component leaves its owner, so the count drops to 0 and the owner does not
        // free it again.
        delete a;
        QCOMPARE(owner.ComponentCount(), 0);
        QCOMPARE(log, std::vector<std::string>{"a"});
    }
};

ORVANE_TEST(ComponentTest)
#include "component_test.moc"
