/*
 * Tests documents that are kept on disk as a folder with an index and one file for each page. Most
 * tests save pages from the fixture's `list`, let `Stored` drop what the process remembers, and
 * read the document back as a string of letters. Failures are provoked through hooks of the list,
 * by holding a file open, or by changing files directly. What must hold throughout is that a
 * failed or interrupted change loses no page that was there, and that no unused file stays behind.
 */
#include <future>

#include "foundation/files.h"
#include "imagestore/storage_manager.h"
#include "support/service_home.h"
#include "test_list.h"

using testing::ElementsAre;

namespace {

// `SetStorageContent` checks the bytes against the type "image/png", so content meant to pass has
// to begin with this.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

// Its "PNG" is the signature and a letter; its "PDF" is a letter for each page, and '!' one that cannot be had.
class DocumentList : public TestList {
public:
    using TestList::TestList;

    // Looks at the last byte alone, so it serves both for the made-up PNG and for a PDF page of
    // one letter. The file must not be empty.
    GlobalBlock ConvertToDIB(ByteView file) override { return LetterDib(static_cast<char>(file.back())); }
    int32_t GetPDFPageCount(ByteView pdf, const std::string& password) override {
        // A password of any kind counts as wrong here, and -1 reports a PDF that cannot be opened.
        return password.empty() ? static_cast<int32_t>(pdf.size()) : -1;
    }
    GlobalBlock GetPDFPageImage(ByteView pdf, const std::string& /*password*/, int32_t pageIndex) override {
        return pdf[pageIndex] == '!' ? GlobalBlock() : GlobalBlock::CopyOf(pdf.subspan(pageIndex, 1));
    }

    // Changes ask about the disk, and transfers report their progress, while they hold their documents.
    bool CheckCacheFolder(const std::string& path, int64_t bytes, bool notify) override {
        // Runs the hook in the middle of a change, before the disk is looked at.
        whileWorking();
        return TestList::CheckCacheFolder(path, bytes, notify);
    }
    void OnOperateStatus(const std::string& /*text*/, int32_t /*percent*/) override { whileWorking(); }

    // Does nothing by default. It is called without a check, so a test puts an empty lambda back
    // and never an empty `std::function`.
    std::function<void()> whileWorking = [] {};
};

class Documents : public testing::Test {
protected:
    // The storage manager is shared by the whole process. It has to forget the documents here,
    // before the members are destroyed and `home` goes away.
    ~Documents() override { Restart(); }

    // Stands for a restart of the process: what is found afterwards must have come from the disk.
    static void Restart() { LocalStorageManager::Instance().ForgetAll(); }

    DocumentAccess Create(const std::string& password = "secret") {
        // The password is placed in the JSON as it is, so it must not contain quotes or
        // backslashes.
        return {list.CreateLocalStorage(R"({"password":")" + password + R"("})").value(), password};
    }

    // The pages stay in `list` too.
    DocumentAccess CreateWith(std::string_view letters) {
        const DocumentAccess document = Create();
        // Clears what an earlier document left in the list, so image n is page n of this new
        // document. When a test creates two documents, the list matches the second.
        list.RemoveAllImages();
        list.Add(letters);
        EXPECT_TRUE(SaveAll(document));
        return document;
    }

    bool Save(const DocumentAccess& document, const std::vector<int32_t>& numbers, SaveToStorageOptions options = {}) {
        return list.SaveImagesToStorage(document, numbers, options, out);
    }

    bool SaveAll(const DocumentAccess& document, int32_t maxThreads = 0) {
        // `replaceOrder` makes the document hold exactly the images of the list, in their order,
        // instead of adding to what it has.
        return Save(document, list.GetImageIdList(), {.maxThreads = maxThreads, .replaceOrder = true});
    }

    // What a new process finds in the document: its letters, or the error code.
    static std::string Stored(const DocumentAccess& document, const LoadFromStorageOptions& options = {}) {
        // Forgetting first and using a new list makes sure that neither open documents nor images
        // in memory help with the answer.
        Restart();
        DocumentList reader;
        reader.AllowCacheFiles();
        Json::Value answer;
        if (reader.ImportStorageDocuments(document, options, answer)) return reader.Letters();
        return std::to_string(ToInt(reader.GetErrorCode()));
    }

    static size_t FileCount(const DocumentAccess& document) {
        // The index is one of the files, so a document has one file more than it has different
        // pages.
        return ListFolder(MakeStorageFolderPath(document.uid)).size();
    }

    std::string PagePath(const DocumentAccess& document, int32_t number) {
        // The file is named by the image's uid, which the image shares with its page. The image
        // must therefore still be in `list`.
        return MakeStorageFolderPath(document.uid) + list.GetImage(number)->Uid() + ".bin";
    }

    // A file that is open elsewhere can be read, but neither replaced nor deleted.
    static UniqueHandle Pin(const std::string& path) {
        // The sharing mode allows other readers but no writers and no deletion, until the handle
        // is closed.
        return CreateFileUtf8(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    }

    // Declared first and so destroyed last, after the list that works inside it.
    ServiceHome home;
    DocumentList list;
    Json::Value out;
};

TEST_F(Documents, SurviveARestartWithPagesFromMemoryDiskAndEditor) {
    const DocumentAccess document = Create();
    // The list is brought into a mixed state before saving: A to C have been collected to disk, D
    // to G are still in memory, and B has a pending edit. The four threads have to save them in
    // list order all the same.
    list.Add("ABC");
    list.AllowCacheFiles();
    list.CollectMemory(Collection::Urgent);
    list.Add("DEFG");
    list.Edit(1, 'X');
    ASSERT_TRUE(SaveAll(document, 4));
    EXPECT_EQ(out["imageIds"][6], list.GetImage(6)->Uid());

    EXPECT_EQ(Stored(document), "AXCDEFG");
    EXPECT_EQ(Stored(document, {.integrityCheckLevel = 0, .maxThreads = 4}), "AXCDEFG");
    // Pages can be chosen by number, in any order and repeatedly, with blanks ignored: 6, 2, 0 and
    // 6 give G, C, A and G. With `true` as the second member, the entries are uids instead.
    EXPECT_EQ(Stored(document, {.pages = {{"6", " 2 ", "0", "6"}}}), "GCAG");
    EXPECT_EQ(Stored(document, {.pages = {{list.GetImage(3)->Uid()}, true}}), "D");
    // Seven pages have the numbers 0 to 6, so 7 is refused, as is "2nd", which is not a number
    // throughout. An unknown uid gets a code of its own.
    EXPECT_EQ(Stored(document, {.pages = {{"0", "7"}}}), "-1033");
    EXPECT_EQ(Stored(document, {.pages = {{"2nd"}}}), "-1033");
    EXPECT_EQ(Stored(document, {.pages = {{"..\\0"}, true}}), "-1034");
}

TEST_F(Documents, ALoadIsAnnouncedOnceAndOutlivesItsDocument) {
    const DocumentAccess document = CreateWith("AB");
    DocumentList reader("X");
    reader.AllowCacheFiles();
    ASSERT_TRUE(reader.ImportStorageDocuments(document, {}, out));
    const CCachedImagePtr last = reader.GetImage(2);
    EXPECT_TRUE(last->IsOnDisk());
    EXPECT_EQ(out["count"], 2);
    // The reader already had X as number 0, so the pages became 1 and 2, and the last one is
    // current.
    EXPECT_EQ(out["curImageId"], 2);
    EXPECT_EQ(out["mapImageIds"][1]["oriImageId"], list.GetImage(1)->Uid());
    EXPECT_EQ(out["mapImageIds"][1]["newImageId"], last->Uid());

    // Two pages came in, but there is one event that lists both.
    ASSERT_EQ(reader.events.size(), 1u);
    const Json::Value event = ParseJsonString(reader.events[0]).value();
    EXPECT_EQ(event["count"], 2);
    EXPECT_EQ(event["images"][1]["orgUid"], list.GetImage(1)->Uid());
    EXPECT_EQ(event["images"][1]["width"], 'B');

    ASSERT_TRUE(list.RemoveLocalStorage(document));
    // The loaded images must not depend on files that are deleted together with the document.
    EXPECT_EQ(reader.Letters(), "XAB");
}

TEST_F(Documents, ALoadRespectsTheListsCapacityAndMemory) {
    const DocumentAccess document = CreateWith("ABCDE");
    DocumentList reader;
    reader.SetMaxImagesInBuffer(2);
    ASSERT_TRUE(reader.ImportStorageDocuments(document, {}, out));
    EXPECT_EQ(out["mapImageIds"][0]["oriImageId"], list.GetImage(0)->Uid());
    // With room for two, later pages take the places of earlier ones in turn: A, C and E go to
    // place 0, B and D to place 1. What remains reads "ED", while the answer still names page A.
    EXPECT_EQ(reader.Letters(), "ED");

    reader.SetBufferMemoryLimit(0);
    EXPECT_FALSE(reader.ImportStorageDocuments(document, {}, out));
    EXPECT_EQ(reader.GetErrorCode(), ErrorCode::MemoryLimitExceeded);
    // A load that fails for lack of memory leaves the earlier images where they were.
    EXPECT_EQ(reader.Letters(), "ED");
}

TEST_F(Documents, MissingAndDamagedPagesAreSkipped) {
    const DocumentAccess document = CreateWith("ABCD");
    DeleteFileUtf8(PagePath(document, 1));
    WriteTestFile(PagePath(document, 2), NoiseBytes(900));
    EXPECT_EQ(Stored(document), "AD");
    EXPECT_FALSE(list.LoadStoragePage(document, "2", false));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::GeneralFailure);

    // B is written again because its file is missing. The file of C exists and its image has not
    // changed, so it is not written and stays damaged, which gives "ABD".
    ASSERT_TRUE(SaveAll(document));  // restores the one that is missing
    EXPECT_EQ(Stored(document), "ABD");
}

TEST_F(Documents, OpenOnlyWithTheirOwnPassword) {
    const std::string longest(32, 'p');
    const DocumentAccess locked = Create(longest);
    const DocumentAccess open = Create("");
    // Besides plainly wrong passwords, one is the right password with a letter too many, which
    // must not match by being cut at 32. A document without a password must not open with just any
    // password, nor with its own uid.
    const DocumentAccess intruders[] = {
        {locked.uid, ""}, {locked.uid, "wrong"}, {locked.uid, longest + "p"}, {open.uid, "any"}, {open.uid, open.uid}};
    for (const DocumentAccess& intruder : intruders) {
        EXPECT_EQ(Stored(intruder), "-1043") << intruder.password;
        // `Stored` made the manager forget both documents. Opening them here with the right
        // password means that the removal below is tried on documents already open, where the
        // password must be checked as well.
        EXPECT_TRUE(list.GetLocalStorageInfo(locked, out) && list.GetLocalStorageInfo(open, out));
        EXPECT_FALSE(list.RemoveLocalStorage(intruder));
        EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidPassword);
    }

    const auto keyOf = [](const DocumentAccess& document) {
        return LocalStorageManager::Instance().OpenLocalStorage(document).storage->Index().key.key;
    };
    // Every document has a key of its own, also the one without a password.
    EXPECT_NE(keyOf(locked), keyOf(open));

    // The extra letter makes 33 characters, one more than the longest that was accepted above.
    EXPECT_FALSE(list.CreateLocalStorage(R"({"password":"p)" + longest + R"("})"));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::PasswordTooLong);
}

TEST_F(Documents, AUidNamesNothingOutsideTheStorageFolder) {
    const DocumentAccess document = CreateWith("A");
    // Windows would lead the first four to the existing folder: it resolves "..", ignores a final
    // dot, and ends a path at a null character. A uid must match as text and not merely reach the
    // folder.
    for (const std::string& uid : {"..\\storage\\" + document.uid, document.uid + "\\.", document.uid + ".",
                                   document.uid + '\0', std::string("unknown")}) {
        EXPECT_FALSE(list.LocalStorageExists(uid));
        EXPECT_FALSE(list.RemoveLocalStorage({uid, document.password}));
        EXPECT_EQ(list.GetErrorCode(), ErrorCode::UidNotFound);
    }
    EXPECT_EQ(Stored({}), "-1041");
    EXPECT_FALSE(list.CreateLocalStorage("", "..\\outside"));
    EXPECT_FALSE(list.CreateLocalStorage("", document.uid));

    // Nor does the uid of a page, in an index that somebody else wrote.
    const std::string victim = home.Write("victim.bin", "mine");
    {
        // Writes two foreign entries into the index as pages 1 and 2. Followed as a path, the
        // first would lead from the document's folder two levels up to "victim.bin" in the home.
        const auto storage = LocalStorageManager::Instance().OpenLocalStorage(document).storage;
        StorageIndex index = storage->Index();
        for (const char* uid : {"..\\..\\victim", "storage"}) {
            index.imageOrders.push_back(uid);
            index.imageInfos[uid] = {.type = "text/plain", .encryptType = 0};
        }
        ASSERT_TRUE(storage->CommitStorageIndex(index));
    }
    EXPECT_FALSE(list.LoadStoragePage(document, "1", false));
    // Numbers count in what is left after each removal, so "1" twice removes pages 1 and 2.
    // Removing the entry must not delete the file that it points to.
    EXPECT_TRUE(list.RemoveStoragePages(document, {{"1", "1"}}));
    EXPECT_TRUE(IsExistingFile(victim));
    EXPECT_EQ(Stored(document), "A");
}

TEST_F(Documents, ASaveWritesOnlyWhatChangedAndKeepsOnlyWhatIsListed) {
    const DocumentAccess document = CreateWith("ABC");
    std::string written;
    // Called for each page about to be written. The comma expression records the letter and then
    // gives true, which lets the write go on.
    list.beforeCompressing = [&](const GlobalBlock& dib) { return written += LetterOf(dib), true; };
    for (const char letter : {'X', 'Y', 'Z'}) {
        list.Edit(0, letter);
        ASSERT_TRUE(Save(document, {0, 0, 1}, {.replaceOrder = true}));
    }
    // Image 0 is listed twice but written once per save, and the unchanged B is not written again.
    EXPECT_EQ(written, "XYZ");
    EXPECT_EQ(Stored(document), "ZZB");
    // Two pages share the file of Z. With B and the index that makes three, so the file of C, no
    // longer listed, has been deleted.
    EXPECT_EQ(FileCount(document), 3u);

    ASSERT_TRUE(Save(document, {2}, {.insertIndex = 1}));
    // C went in at position 1 and made "ZCZB". A position beyond the end means the end, so B
    // follows as the last page.
    ASSERT_TRUE(Save(document, {1}, {.insertIndex = 99}));
    // Image 3 does not exist, so the valid image 0 is not saved either.
    EXPECT_FALSE(Save(document, {0, 3}));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidIndex);
    EXPECT_EQ(Stored(document), "ZCZBB");

    // Replacing the order with nothing empties the document and leaves just the index file.
    ASSERT_TRUE(Save(document, {}, {.replaceOrder = true}));
    EXPECT_EQ(FileCount(document), 1u);
}

// Each case tries to turn the document ABC into N, X (which was B) and M.
TEST_F(Documents, AFailedSaveIsReportedAndDropsNothing) {
    UniqueHandle pinned;
    // Pages go in the order N, X, M, and a save that stops halfway adds the new pages it finished
    // to the old order. With B's file held, only N gets in: "ABCN". With the index held, no new
    // page can be listed, but X has already replaced B in its file: "AXC". When M fails, N and X
    // are in: "AXCN". The disk reports full after N has been let through, so X is refused: "ABCN".
    const struct {
        const char* name;
        std::function<void(const DocumentAccess&)> sabotage;
        ErrorCode error;
        std::string_view stored;
    } cases[] = {
        {"page", [&](auto& document) { pinned = Pin(PagePath(document, 1)); }, ErrorCode::GeneralFailure, "ABCN"},
        {"index", [&](auto& document) { pinned = Pin(MakeStorageIndexPath(document.uid)); }, ErrorCode::GeneralFailure,
         "AXC"},
        {"compression", [&](auto&) { list.beforeCompressing = [](auto& dib) { return LetterOf(dib) != 'M'; }; },
         ErrorCode::GeneralFailure, "AXCN"},
        {"disk", [&](auto&) { list.beforeCompressing = [&](auto&) { return list.diskFull = true; }; },
         ErrorCode::InsufficientDiskSpace, "ABCN"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const DocumentAccess document = CreateWith("ABC");
        list.Add("NM");
        list.Edit(1, 'X');
        test.sabotage(document);
        EXPECT_FALSE(Save(document, {3, 1, 4}, {.replaceOrder = true}));
        EXPECT_EQ(list.GetErrorCode(), test.error);
        EXPECT_EQ(Stored(document), test.stored);
        // One file per listed page and the index: new pages that could not be listed have left no
        // files.
        EXPECT_EQ(FileCount(document), test.stored.size() + 1);

        // With the obstacle gone, the very same save must succeed, so the failure left nothing in
        // the list or the document that blocks it.
        pinned.reset();
        list.diskFull = false;
        list.beforeCompressing = [](auto&) { return true; };
        EXPECT_TRUE(Save(document, {3, 1, 4}, {.replaceOrder = true}));
        EXPECT_EQ(Stored(document), "NXM");
    }
}

TEST_F(Documents, ASaveCutShortLeavesEveryEarlierPage) {
    const DocumentAccess document = CreateWith("ABC");
    list.Add("NM");
    list.Edit(1, 'X');

    // The folder as a crash before each page would leave it.
    std::vector<DocumentAccess> crashes;
    // Copies the folder each time a page is about to be written. The copies can be opened as
    // documents because the uid is the name of the folder and the password is the same.
    list.beforeCompressing = [&](const GlobalBlock&) {
        crashes.push_back({"crash-" + std::to_string(crashes.size()), document.password});
        for (const SFolderEntry& file : ListFolder(MakeStorageFolderPath(document.uid))) {
            WriteTestFile(MakeStorageFolderPath(crashes.back().uid) + file.name,
                          ReadTestFile(MakeStorageFolderPath(document.uid) + file.name));
        }
        return true;
    };
    ASSERT_TRUE(Save(document, {3, 1, 4}, {.replaceOrder = true}));

    std::vector<std::string> found;
    // This waits until the save is over, because `Stored` makes the manager forget open documents.
    for (const DocumentAccess& crash : crashes) {
        found.push_back(Stored(crash));
    }
    // The copies were made before N, X and M. In the second, N may have its file but is not in the
    // index yet. In the third, X has replaced the content of B, whose place in the index is
    // unchanged.
    EXPECT_THAT(found, ElementsAre("ABC", "ABC", "AXC"));
}

TEST_F(Documents, AnIndexChangedBehindOurBackIsNoticed) {
    const DocumentAccess document = CreateWith("AB");
    const std::string path = MakeStorageIndexPath(document.uid);
    // A valid index from before the next save, to be put back later.
    const std::string twoPages = ReadTestFile(path);
    ASSERT_TRUE(Save(document, {0}));

    WriteTestFile(path, NoiseBytes(twoPages.size()));
    // The manager still remembers a good index, but it must not write that over a file it no
    // longer recognizes.
    EXPECT_FALSE(Save(document, {0}));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::StorageInvalid);

    WriteTestFile(path, twoPages);
    ASSERT_TRUE(list.GetLocalStorageInfo(document, out));
    // The older index is valid, so it is taken over without a restart: two pages again, not the
    // three remembered.
    EXPECT_EQ(out["pages"].size(), 2u);
    EXPECT_EQ(Stored(document), "AB");

    DeleteFileUtf8(path);
    EXPECT_FALSE(list.GetLocalStorageInfo(document, out));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::UidNotFound);
}

TEST_F(Documents, ADeletedOneGoesWithItsLastUser) {
    const DocumentAccess document = CreateWith("A");
    {
        const UniqueHandle pinned = Pin(MakeStorageIndexPath(document.uid));
        // If the index cannot be deleted the removal fails as a whole, and the pages must still be
        // there.
        EXPECT_FALSE(list.RemoveLocalStorage(document));
        EXPECT_EQ(Stored(document), "A");
    }
    OpenedStorage user = LocalStorageManager::Instance().OpenLocalStorage(document);
    ASSERT_TRUE(list.RemoveLocalStorage(document));
    EXPECT_FALSE(list.LocalStorageExists(document.uid));
    // For new callers the document is gone at once, but its page and its index stay on disk as
    // long as `user` holds the storage. Letting go of it deletes the folder.
    EXPECT_EQ(FileCount(document), 2u);
    user.storage.reset();
    EXPECT_FALSE(IsExistingFolder(MakeStorageFolderPath(document.uid)));
}

TEST_F(Documents, AreNotDeletedWhileAChangeWritesIntoThem) {
    // `pages` is the number expected in the changed document, which starts with two. Content takes
    // the place of a page, so the number stays 2; a copy or a move brings in both pages of the
    // other document.
    const struct {
        const char* name;
        std::function<bool(const DocumentAccess& changed, const DocumentAccess& other)> change;
        Json::ArrayIndex pages;
    } cases[] = {
        {"save", [&](auto& changed, auto&) { return Save(changed, {0}); }, 3},
        {"pdf", [&](auto& changed, auto&) { return list.AddPdfToStorage(changed, 0, AsBytes("P"), "", out); }, 3},
        {"content",
         [&](auto& changed, auto&) { return list.SetStorageContent(changed, AsBytes("text"), "text/plain"); }, 2},
        {"copy into", [&](auto& changed, auto& other) { return list.CopyStorageImages(changed, 0, other, {}, out); },
         4},
        {"move into", [&](auto& changed, auto& other) { return list.MoveStorageImages(changed, 0, other, {}, out); },
         4},
        {"move out of", [&](auto& changed, auto& other) { return list.MoveStorageImages(other, 0, changed, {}, out); },
         0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const DocumentAccess other = CreateWith("XY");
        const DocumentAccess changed = CreateWith("AB");
        // Stays empty if the hook never runs, so the comparison below also proves that the
        // deletion was tried during the change.
        std::optional<ErrorCode> deletion;
        // The deletion is tried on the thread that is making the change, so it has to be refused
        // at once. Waiting for the change to end would never finish.
        list.whileWorking = [&] { deletion = LocalStorageManager::Instance().DeleteLocalStorage(changed); };
        EXPECT_TRUE(test.change(changed, other));
        // The hook refers to variables of this round and must not be called after it.
        list.whileWorking = [] {};
        EXPECT_EQ(deletion, ErrorCode::StorageInUse);
        Restart();
        ASSERT_TRUE(list.GetLocalStorageInfo(changed, out));
        EXPECT_EQ(out["pages"].size(), test.pages);
        EXPECT_TRUE(list.RemoveLocalStorage(changed));
    }
}

TEST_F(Documents, MetadataComesBackAsItWasGiven) {
    const DocumentAccess document{list.CreateLocalStorage(R"({"metadata":"first"})", "chosen-uid").value()};
    ASSERT_TRUE(list.GetLocalStorageInfo(document, out));
    EXPECT_EQ(SerializeJson(out), R"({"metadata":"first","pages":[],"uid":"chosen-uid"})");

    const std::pair<const char*, const char*> cases[] = {
        {R"({"metadata":{"a":1}})", R"({"a":1})"}, {R"({"metadata":"123"})", R"("123")"}, {"[]", R"("null")"}};
    // An object comes back as an object, and a string of digits stays a string. A request without
    // the member is stored as the text "null".
    for (const auto& [request, shown] : cases) {
        ASSERT_TRUE(list.SetLocalStorageMetadata(document, ParseJsonString(request).value(), out));
        Restart();
        ASSERT_TRUE(list.GetLocalStorageInfo(document, out));
        EXPECT_EQ(SerializeJson(out["metadata"]), shown);
    }
}

TEST_F(Documents, PagesAreRemovedAllOrNone) {
    const DocumentAccess document = CreateWith("ABCD");
    const std::string uidOfA = list.GetImage(0)->Uid();
    EXPECT_FALSE(list.RemoveStoragePages(document, {}));
    EXPECT_FALSE(list.RemoveStoragePages(document, {{uidOfA, "unknown"}, true}));
    // After the first removal there is no page 3 any more, so the second entry fails and the first
    // must not take effect.
    EXPECT_FALSE(list.RemoveStoragePages(document, {{"3", "3"}}));
    EXPECT_FALSE(list.RemoveStoragePages(document, {{"1", "x"}}));  // no index, so not the first page
    EXPECT_EQ(Stored(document), "ABCD");

    // The first "1" removes B; C then has the number 1 and goes next.
    EXPECT_TRUE(list.RemoveStoragePages(document, {{"1", "1"}}));
    EXPECT_TRUE(list.RemoveStoragePages(document, {{uidOfA}, true}));
    EXPECT_EQ(Stored(document), "D");
    EXPECT_EQ(FileCount(document), 2u);
}

TEST_F(Documents, PagesAreCopiedMovedAndNeverLostOnTheWay) {
    // The source is created last, so `list` holds its pages and `PagePath` can find their files.
    const DocumentAccess target = CreateWith("X");
    const DocumentAccess source = CreateWith("ABC");
    const auto both = [&] { return Stored(source) + " " + Stored(target); };

    // The pages arrive in the order they were asked for, C before A, and in front of X.
    ASSERT_TRUE(list.CopyStorageImages(target, 0, source, {{"2", "0"}}, out));
    EXPECT_EQ(both(), "ABC CAX");
    {
        const UniqueHandle pinned = Pin(MakeStorageIndexPath(target.uid));
        EXPECT_FALSE(list.MoveStorageImages(target, kAtDocumentEnd, source, {}, out));
        // The target could not record the pages, so they must not have left the source.
        EXPECT_EQ(both(), "ABC CAX");
    }
    // Source and target may be the same document: C goes from the front to the end, and no page is
    // added.
    ASSERT_TRUE(list.MoveStorageImages(target, kAtDocumentEnd, target, {{"0"}}, out));
    EXPECT_EQ(out["imageIds"].size(), 3u);
    EXPECT_EQ(both(), "ABC AXC");

    const std::string pageB = ReadTestFile(PagePath(source, 1));
    // B cannot be read during the move, so A and C go to position 1 without it. Putting the file
    // back shows that B is still listed in the source.
    DeleteFileUtf8(PagePath(source, 1));
    ASSERT_TRUE(list.MoveStorageImages(target, 1, source, {}, out));
    WriteTestFile(PagePath(source, 1), pageB);
    EXPECT_EQ(both(), "B AACXC");
}

TEST_F(Documents, MovesInOppositeDirectionsDoNotDeadlock) {
    const DocumentAccess left = CreateWith("AAAAAAAA");
    const DocumentAccess right = CreateWith("BBBBBBBB");
    // Each thread has its own list and answer, so they meet only in the two documents. If a move
    // locked its source first and then its target, the two directions could wait for each other
    // forever.
    const auto moveAll = [](const DocumentAccess& source, const DocumentAccess& target) {
        TestList mover;
        Json::Value answer;
        for (int page = 0; page < 8; ++page) {
            EXPECT_TRUE(mover.MoveStorageImages(target, kAtDocumentEnd, source, {{"0"}}, answer));
        }
    };
    auto other = std::async(std::launch::async, moveAll, left, right);
    moveAll(right, left);
    other.get();
    // Arriving pages go to the end, so the first eight that leave a document are the ones it
    // started with, however the threads alternate. The documents have simply changed their
    // contents.
    EXPECT_EQ(Stored(left) + Stored(right), "BBBBBBBBAAAAAAAA");
}

TEST_F(Documents, APdfIsStoredPageByPageUpToAFailure) {
    const DocumentAccess document = CreateWith("AB");
    ASSERT_TRUE(list.AddPdfToStorage(document, 1, AsBytes("PQ"), "", out));
    // The page is kept as PDF and not as a picture; it is converted when it is loaded as an image.
    EXPECT_EQ(list.LoadStoragePage(document, "1", false).value().type, kPdfPageType);

    // R is stored before the unreadable page stops the import, and S is not reached. With the
    // wrong password there is no page count, so nothing of T is stored.
    for (const auto& [pdf, password] : {std::pair{"R!S", ""}, std::pair{"T", "wrong"}}) {
        EXPECT_FALSE(list.AddPdfToStorage(document, kAtDocumentEnd, AsBytes(pdf), password, out));
        EXPECT_EQ(list.GetErrorCode(), ErrorCode::GeneralFailure);
    }
    EXPECT_EQ(Stored(document), "APQBR");
}

TEST_F(Documents, ContentReplacesASavedImageAndTheOtherWayRound) {
    const DocumentAccess document = CreateWith("A");
    const std::string png = std::string(kPngSignature) + 'P';
    EXPECT_FALSE(list.SetStorageContent(document, AsBytes("no image"), "image/png"));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidValue);
    {
        const UniqueHandle pinned = Pin(MakeStorageIndexPath(document.uid));
        EXPECT_FALSE(list.SetStorageContent(document, AsBytes(png), "image/png"));
    }
    // The index could not be written, so the page must still have its old content.
    EXPECT_EQ(LetterOf(list.LoadStoragePage(document, "0", false).value().data), 'A');

    ASSERT_TRUE(list.SetStorageContent(document, AsBytes(png), "image/png"));
    // The new content takes over the uid of the page it replaces, so the uid of the image in the
    // list now leads to the PNG.
    EXPECT_EQ(AsText(list.LoadStoragePage(document, list.GetImage(0)->Uid(), true).value().data), png);
    EXPECT_EQ(Stored(document), "P");
    EXPECT_EQ(FileCount(document), 2u);

    // The image in the list has not changed since it was saved, but its page has. The save must
    // notice that and write A again.
    ASSERT_TRUE(SaveAll(document));
    EXPECT_EQ(Stored(document), "A");
}

TEST_F(Documents, ContentThatIsNoImageIsKeptButNotLoaded) {
    const DocumentAccess document = Create();
    ASSERT_TRUE(list.SetStorageContent(document, AsBytes("first"), "text/html"));
    ASSERT_TRUE(list.SetStorageContent(document, AsBytes("second"), "text/plain"));
    EXPECT_EQ(AsText(list.LoadStoragePage(document, "0", false).value().data), "second");
    // The second content replaced the first, so there is just page 0.
    EXPECT_FALSE(list.LoadStoragePage(document, "1", false));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidIndex);

    std::string skippedType;
    // A document without images is no error: the load succeeds, reports the type that it passed
    // over and announces nothing.
    ASSERT_TRUE(list.ImportStorageDocuments(document, {}, out, &skippedType));
    EXPECT_EQ(skippedType, "text/plain");
    EXPECT_EQ(SerializeJson(out["mapImageIds"]), "[]");
    EXPECT_TRUE(list.events.empty());
}

}  // namespace
