// A widget used without its header: declared by hand, as no core file should, so that only the
// link can tell.
class QApplication {
public:
    static void beep();
};

void coreWithWidgetSymbol() {
    QApplication::beep();
}
