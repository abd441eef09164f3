#include <gtest/gtest.h>

// The store and the card record need no application object: nothing here runs an event loop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
