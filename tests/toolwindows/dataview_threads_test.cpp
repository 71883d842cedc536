// Redraws asked from four threads while the main thread adds and deletes
// rows: every request reaches the views on the main thread, named or whole.
#include <atomic>
#include <thread>

#include "dataview_fixture.h"

TEST_F(DataViewTest, RedrawsFromFourThreadsWhileTheMainThreadChangesRows) {
  jdataview_addcolumn(dv, gensym("name"), nullptr);
  RecordingView *v = view();
  // The vector keeps its size throughout, so the threads can take row addresses while the main
  // thread deletes and adds those rows in the data view.
  std::vector<TestRow> rows = rowsNamed({"a", "b", "c", "d", "e", "f", "g", "h"});
  addAll(rows);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; i++) {
        // The thread's number shifts the start, so at i = 0 the four threads name rows a, b, c and
        // d.
        TestRow *row = &rows[(size_t)((i + t) % rows.size())];
        switch (i % 3) {
          case 0: jdataview_redrawrow(dv, row); break;
          case 1: jdataview_redrawcell(dv, gensym("name"), row); break;
          default: jdataview_redrawrow(dv, nullptr); break;
        }
      }
      finished++;
    });
  // Goes on until all four threads are done and for at least 50 rounds. The tick between delete
  // and add delivers requests while the row is absent.
  for (int round = 0; finished.load() < 4 || round < 50; round++) {
    TestRow *row = &rows[(size_t)(round % rows.size())];
    jdataview_deleterow(dv, row);
    tick();
    jdataview_addrow(dv, row);
    tick();
  }
  for (std::thread &t : threads) t.join();
  // Delivers requests queued after the loop's last tick; with the threads joined, no more can
  // arrive.
  tick();
  int named = v->count("rowchanged") + v->count("1cellchanged"), whole = v->count("cellschanged");
  EXPECT_GT(named, 0);
  EXPECT_GT(whole, 0);
  for (const Heard &h : v->heard)
    if (h.msg == "rowchanged" || h.msg == "1cellchanged") {
      ASSERT_GE(h.cell.row, 0) << "a named redraw names a row the data view holds";
      ASSERT_NE(h.cell.section, nullptr);
    }
  // Each round adds back the row it deleted, so all eight remain.
  EXPECT_EQ(jdataview_getnumrows(dv), (t_qor_int)rows.size());
}
