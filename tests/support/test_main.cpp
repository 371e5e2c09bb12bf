#include <QCoreApplication>
#include <gtest/gtest.h>

// Qt objects under test (timers, sockets, SQL connections) need an application instance.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
