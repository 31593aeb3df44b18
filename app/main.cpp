// tavin: the render and playback server.
#include <iostream>

int main(int /*argc*/, char** /*argv*/)
{
    std::cout << "Tavin 11.5.13437" << std::endl;
    return 0;
}
