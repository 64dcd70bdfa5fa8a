// On a real X server: errors of JUCE's connection reach no X error handler of the process, while
// those of other connections still reach the one in place.
#include "GuiSupport.h"
#include "XErrors.h"

#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvox {
namespace {

int processErrors = 0;
int countError(::Display*, XErrorEvent*)
{
    ++processErrors;
    return 0;
}

::Display* juceDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

void onMessageThread(const std::function<void()>& f)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* context) -> void* {
            (*static_cast<const std::function<void()>*>(context))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&f));
}

// A request naming no atom (BadAtom), answered before this returns.
void failOn(::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), None, 0, 1, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    XSync(display, False);
}

class XErrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        own = XOpenDisplay(nullptr);
        if (own == nullptr)
            GTEST_SKIP() << "no X display";
        before = XSetErrorHandler(countError);
        processErrors = 0;
    }
    void TearDown() override
    {
        if (own == nullptr)
            return;
        XSetErrorHandler(before);
        XCloseDisplay(own);
    }

    // JUCE's connection drops its error; the test's own one still reaches the process's handler,
    // which stays the test's.
    void expectKeptFromTheHost(const std::function<void(const std::function<void()>&)>& run)
    {
        const int dropped = droppedXErrors();
        run([] { failOn(juceDisplay()); });
        EXPECT_EQ(processErrors, 0);
        EXPECT_EQ(droppedXErrors(), dropped + 1);
        failOn(own);
        EXPECT_EQ(processErrors, 1);
        EXPECT_EQ(XSetErrorHandler(countError), &countError);
        processErrors = 0;
    }

    ::Display* own = nullptr;
    XErrorHandler before = nullptr;
};

// GUI support started twice: each start has a connection of its own, each one kept.
TEST_F(XErrors, EveryConnectionOfGuiSupportIsKeptFromTheHostAndCanBeGivenBack)
{
    for (int start = 0; start < 2; ++start) {
        initialiseGuiSupport();
        bool display = false;
        onMessageThread([&] { display = prepareDesktop(); });
        ASSERT_TRUE(display);
        expectKeptFromTheHost(onMessageThread);
        if (start == 1) {
            // As at an unload with the connection left open: its errors are the process's again.
            onMessageThread([] {
                giveXErrorsBack();
                failOn(juceDisplay());
            });
            EXPECT_EQ(processErrors, 1);
            processErrors = 0;
            onMessageThread([] { EXPECT_TRUE(keepXErrorsFromHost()); });
            expectKeptFromTheHost(onMessageThread);
        }
        shutdownGuiSupport();
    }
}

// JUCE used without GUI support, on the calling thread: its desktop's connection is kept too.
TEST_F(XErrors, JuceUsedWithoutGuiSupportIsKeptFromTheHost)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_TRUE(prepareDesktop());
    expectKeptFromTheHost([](const std::function<void()>& f) { f(); });
}

} // namespace
} // namespace morvox
