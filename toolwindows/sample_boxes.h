// The sample boxes of the data view and the data tree, registered in the
// "box" namespace at start-up.
#pragma once

void jdatatest_initclass(void);
void fcb_initclass(void);
void jdatatreetest_initclass(void);
