#include <QString>

QString corePlain();

// Calls only what is widget-free; the library's other file comes in because it is linked whole.
int main() {
    return corePlain().isEmpty() ? 1 : 0;
}
