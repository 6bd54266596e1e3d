// The layer check's program: it is linked with every object of one layer and
// with the layers below it as libraries, nothing above. A call up a layer
// anywhere in that layer's objects leaves a symbol undefined and fails the
// build (CMakeLists.txt, "the layers").
int main() {
    return 0;
}
