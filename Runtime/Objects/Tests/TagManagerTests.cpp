// Tag manager tables, and the Transfer templates of this subsystem run through a small recording
// back end (the real back ends live in the serialization code).

#include "Objects/Misc/TagManager.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <any>
#include <map>

namespace
{
// Records the fields a Transfer names; as a reader it hands out preset values by field name.
class RecordingTransfer
{
public:
    explicit RecordingTransfer(bool reading, uint32_t flags = 0, int storedVersion = 2)
        : m_Reading(reading), m_Flags(flags), m_StoredVersion(storedVersion)
    {
    }

    template<class T>
    void Transfer(T& value, const char* name, int metaFlags = 0)
    {
        fields.push_back(std::string(name) + (metaFlags ? "#" + std::to_string(metaFlags) : ""));
        std::map<std::string, std::any>::iterator it = stored.find(name);
        m_LastRead = m_Reading && it != stored.end();
        if (m_LastRead)
            value = std::any_cast<T>(it->second);
    }
    void SetVersion(int v) { version = v; }
    void Align() { fields.push_back("<align>"); }
    bool IsReading() const { return m_Reading; }
    bool DidReadLastProperty() const { return m_LastRead; }
    bool IsVersionSmallerOrEqual(int v) const { return m_Reading && m_StoredVersion <= v; }
    bool IsOldVersion(int v) const { return m_Reading && m_StoredVersion == v; }
    uint32_t GetFlags() const { return m_Flags; }

    std::vector<std::string> fields;
    std::map<std::string, std::any> stored;
    int version = 0;

private:
    bool m_Reading;
    uint32_t m_Flags;
    int m_StoredVersion;
    bool m_LastRead = false;
};

typedef std::vector<QorvaStr> Names;

class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<TagManager*>(Object::Produce(kClassIDTagManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
    }
    void TearDown() override { DestroySingleObject(m_Manager); }

    // Reads stored lists the way the serialized data would deliver them.
    void Read(const Names* tags, const Names* layers, const std::vector<SortingLayerEntry>* sorting)
    {
        RecordingTransfer reader(true);
        if (tags)
            reader.stored["tags"] = *tags;
        if (layers)
            reader.stored["layers"] = *layers;
        if (sorting)
            reader.stored["m_SortingLayers"] = *sorting;
        m_Manager->Transfer(reader);
    }
    Names WrittenTags()
    {
        Names tags;
        m_Manager->GetUserTagNames(tags);
        return tags;
    }

    TagManager* m_Manager = nullptr;
};

TEST_F(TagManagerTest, BuiltInTagsAndLayers)
{
    struct Tag
    {
        uint32_t number;
        const char* name;
    };
    const Tag tags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {6, "Player"}, {7, "GameController"}};
    for (const Tag& t : tags)
    {
        EXPECT_EQ(m_Manager->TagToString(t.number), t.name);
        EXPECT_EQ(m_Manager->StringToTag(t.name), t.number);
    }
    EXPECT_EQ(m_Manager->TagToString(4), "");
    EXPECT_EQ(m_Manager->StringToTag("Nope"), 0xFFFFFFFFu);
    const char* layers[8] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m_Manager->LayerToString(i), layers[i]) << i;
    EXPECT_EQ(m_Manager->StringToLayer("Water"), 4);
    EXPECT_EQ(m_Manager->StringToLayer(""), -1);

    LogCapture log;
    EXPECT_EQ(m_Manager->LayerToString(32), "");
    EXPECT_EQ(m_Manager->LayerToString((uint32_t)-1), "");
    EXPECT_EQ(log.Count("Layer index out of bounds"), 2);
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFrom20000SkippingEmptyNames)
{
    const Names stored = {"A", "", "B"};
    Read(&stored, nullptr, nullptr);
    EXPECT_EQ(m_Manager->StringToTag("A"), 20000u);
    EXPECT_EQ(m_Manager->StringToTag("B"), 20001u);
    EXPECT_EQ(WrittenTags(), (Names{"A", "B"}));
}

TEST_F(TagManagerTest, ClashingTagNamesLogAndTheFirstRegistrationStays)
{
    LogCapture log;
    const Names stored = {"A", "A", "Player"};
    Read(&stored, nullptr, nullptr);
    EXPECT_EQ(m_Manager->StringToTag("A"), 20000u);
    EXPECT_EQ(m_Manager->TagToString(20001), "A");
    EXPECT_EQ(m_Manager->StringToTag("Player"), 6u);
    EXPECT_EQ(m_Manager->TagToString(20002), "Player");
    EXPECT_EQ(log.Count("Default GameObject Tag: A already registered"), 1);
    EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1);
    EXPECT_EQ(WrittenTags(), (Names{"A", "A", "Player"}));
}

TEST_F(TagManagerTest, StoredLayersApplyOnlyToUserLayers)
{
    struct Case
    {
        const char* name;
        size_t count;
        std::vector<std::pair<uint32_t, const char*>> expected;
    };
    const Case cases[] = {
        {"five names register no user layer", 5, {{0, "Default"}, {8, ""}, {9, ""}}},
        {"forty names register 8..31 only", 40, {{0, "Default"}, {3, ""}, {8, "L8"}, {31, "L31"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Names stored;
        for (size_t i = 0; i < c.count; ++i)
            stored.push_back(("L" + std::to_string(i)).c_str());
        Read(nullptr, &stored, nullptr);
        for (const auto& e : c.expected)
            EXPECT_EQ(m_Manager->LayerToString(e.first), e.second) << e.first;
        EXPECT_EQ(m_Manager->StringToLayer("L0"), -1);
    }
}

TEST_F(TagManagerTest, AnUnnamedUserLayerIsFoundByTheEmptyName)
{
    EXPECT_EQ(m_Manager->StringToLayer(""), -1);
    Names stored(32);
    stored[9] = "Nine";
    Read(nullptr, &stored, nullptr);
    EXPECT_EQ(m_Manager->StringToLayer(""), 8);
    EXPECT_EQ(m_Manager->StringToLayer("Nine"), 9);
}

std::vector<SortingLayerEntry> Entries(std::initializer_list<std::pair<const char*, uint32_t>> list)
{
    std::vector<SortingLayerEntry> entries;
    for (const auto& e : list)
    {
        SortingLayerEntry entry;
        entry.name = e.first;
        entry.uniqueID = e.second;
        entries.push_back(entry);
    }
    return entries;
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToTheDefaultLayer)
{
    const std::vector<SortingLayerEntry> stored = Entries({{"Back", 5}, {"Renamed", 0}, {"Front", 9}});
    Read(nullptr, nullptr, &stored);
    EXPECT_EQ(m_Manager->SortingLayerIDToValue(5), -1);
    EXPECT_EQ(m_Manager->SortingLayerIDToValue(0), 0);
    EXPECT_EQ(m_Manager->SortingLayerIDToValue(9), 1);
    EXPECT_EQ(m_Manager->SortingLayerIDToValue(7), 0);
    EXPECT_FALSE(m_Manager->IsSortingLayerIDValid(7));
    EXPECT_TRUE(m_Manager->IsSortingLayerIDValid(0));
    EXPECT_EQ(m_Manager->SortingLayerIDToName(0), "Default") << "whatever the stored name";
    EXPECT_EQ(m_Manager->SortingLayerIDToName(9), "Front");
    EXPECT_EQ(m_Manager->SortingLayerIDToName(7), "<unknown layer>");
    EXPECT_EQ(m_Manager->SortingLayerNameToID("Front"), 9);
    EXPECT_EQ(m_Manager->SortingLayerNameToValue("Back"), -1);
    EXPECT_EQ(m_Manager->SortingLayerNameToID(""), 0);
    EXPECT_EQ(m_Manager->SortingLayerNameToValue("Missing"), 0);
}

TEST_F(TagManagerTest, AMissingDefaultSortingLayerIsInsertedFirst)
{
    const std::vector<SortingLayerEntry> withoutDefault = Entries({{"A", 3}, {"B", 4}});
    Read(nullptr, nullptr, &withoutDefault);
    ASSERT_EQ(m_Manager->GetSortingLayerCount(), 3);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(0), 0);
    EXPECT_EQ(m_Manager->SortingLayerIDToValue(3), 1);
    EXPECT_EQ(m_Manager->SortingLayerIDToValue(4), 2);

    const std::vector<SortingLayerEntry> empty;
    Read(nullptr, nullptr, &empty);
    ASSERT_EQ(m_Manager->GetSortingLayerCount(), 1);
    EXPECT_EQ(m_Manager->SortingLayerIDToName(0), "Default");
}

TEST_F(TagManagerTest, TransferNamesItsFieldsInOrder)
{
    RecordingTransfer writer(false);
    m_Manager->Transfer(writer);
    EXPECT_EQ(writer.version, 2);
    EXPECT_EQ(writer.fields, (std::vector<std::string>{"tags#2048", "layers#2048", "m_SortingLayers"}));
}

TEST(ObjectTransfers, GameObjectAndComponentFieldsAndTheCloningPass)
{
    GameObject* go = MakeGameObject("transfer", false);
    RecordingTransfer writer(false);
    go->Transfer(writer);
    EXPECT_EQ(writer.version, 4);
    EXPECT_EQ(writer.fields, (std::vector<std::string>{"m_Component#65601", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}));

    RecordingTransfer cloning(false, 0x4000);
    go->Transfer(cloning);
    EXPECT_EQ(cloning.fields, (std::vector<std::string>{"m_Layer", "m_Name", "m_Tag", "m_IsActive"}));

    RecordingTransfer component(false);
    GetTransform(*go)->Qorva::Component::Transfer(component);
    EXPECT_EQ(component.fields, (std::vector<std::string>{"m_GameObject#65601"}));

    RecordingBehaviour* b = NewObject<RecordingBehaviour>();
    RecordingTransfer behaviour(false);
    b->Behaviour::Transfer(behaviour);
    EXPECT_EQ(behaviour.fields, (std::vector<std::string>{"m_GameObject#65601", "m_Enabled#257", "<align>"}));
    DestroySingleObject(b);

    // Old prefabs stored inactive are read as active.
    go->SetIsPersistent(true);
    RecordingTransfer oldData(true, 0, 3);
    oldData.stored["m_IsActive"] = false;
    go->Transfer(oldData);
    EXPECT_TRUE(go->IsSelfActive());
    go->SetIsPersistent(false);
    go->SetActiveBitInternal(false);
    DestroyGameObject(go);
}
}
