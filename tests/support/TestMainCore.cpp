#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the widget-free code run with a QCoreApplication: no platform, no widgets.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
