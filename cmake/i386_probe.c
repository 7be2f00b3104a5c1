/* Compiled for the i386 tree at configure time and started once: whether it runs tells
   whether this machine executes 32-bit programs natively. */
int main(void) { return 0; }
