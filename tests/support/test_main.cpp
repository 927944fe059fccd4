#include <QCoreApplication>
#include <gmock/gmock.h>

// Tests run inside a Qt event loop owner so that timers, sockets and coroutines work.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
