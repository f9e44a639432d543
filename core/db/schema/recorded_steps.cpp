/*
 * Holds the names and hashes that existing libraries have in their records, as a fixed list to
 * compare the supplied steps with. The list is written out by hand and not computed from the
 * steps, because a computed one would follow any edit of a statement and hide it. An entry belongs
 * to the step at the same position, so the two lists must have the same length and order.
 * RecordedSteps is the way in from outside; the array itself is local to this file.
 */
#include "core/db/schema/recorded_steps.h"

namespace brendolax::db {

namespace {

// The position is the step number, counted from 0: "initial schema" is step 0 and "logs" is step
// 1. An entry put in the middle would shift all later ones against the records of existing
// libraries, so a new step goes at the end. Names count letter by letter, including upper and
// lower case. Three entries, at positions 17, 18 and 20, share one hash because their steps pass
// no text to Exec; for these the hash cannot reveal a change in the code, and only the name tells
// them apart.
constexpr RecordedStep kRecorded[] = {
    {"initial schema", "cb8ed031191dbec0e36fe896b1e7bed3b66502865f310f07b384ae25bca27477"},
    {"logs", "8e0e80dab937f4a9af76256b2648ff90e8666aa54cc1c5d33eb9fbec75356211"},
    {"import local buckets", "bc90c4d21f9d239db01c4fd58a047066ebeed7d78f049c65c712acb698241710"},
    {"media updates", "842ede667690ff7975bfb2eb6f7e4e0468ef7cdcc9eba1056a597a5d478f62e4"},
    {"search support", "8a3a75dbe5f181517e533a6dd5927196e443b2cf6783f77295054e158df7c25b"},
    {"remove old search tag tables",
     "6b78d7925f7fe7f483258898aec17600afb24adf3c74b9295c6fd80e9c0ae319"},
    {"add collections", "789fe8e5af25c622957e436ac2de0c0f90d089670b1ad23202f681edec4a3d6f"},
    {"collection improvements", "fc66b85d584773e9e4c1a99b3d766756d5a7f1ebfbd56ae7f7074340a4933e17"},
    {"add sync parameters to search labels",
     "5222f52ec4d247016aaa0315489b8b6c2e1e28f793642f9b16aaf6759b2465d1"},
    {"enable collections toggle",
     "38994f23f1398d7b1508fb4144c34ba1c348b9f45935c650adfbe5c3b82d2611"},
    {"add search directory enable toggle",
     "08d89de70cb0b578f871d8a81bba1dc22a34752b3bc73c02ac9f0b1e2ed14f88"},
    {"face embeddings", "83ac2dbcf37045090d6d4a211ce1e7a42e1c55d783ab9a685bed1dc1f9d9486f"},
    {"search label visible", "cfbfd3960b4f202beb06f4bf3539813091d54a93ae0df31de875d53888771b36"},
    {"face cluster exclusions", "0fee2ba421c341caea2f2f6978f101df6a1cba3774444e49b4314fab4b9fae89"},
    {"change hashes", "8bbd28905350b9be6e7667f6e40fd876d7a9aa592179479e52498a19a0a28e68"},
    {"face embeddings add core-point marker",
     "73e84ec3815cccf83e95517ecc1c74896d26e9e0871e58a5acce859a9bc9fab9"},
    {"migrate local references for new import mechanism",
     "f2cc6f59712dc60bb21f15e58f3cefd92fe044c1b83dc49f3db8708c29768929"},
    {"Migrate missing sort order for imported media",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Extract xxh3 from metadata for items with null xxh3",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Syncable settings/feature flags",
     "fe046872ca906cf04a47c1d3cbb4639099b8c8310b6e1463fa92fb0f8a8195b0"},
    {"Backfill sort order for items with incorrect or missing values",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"add state/deleted flag to search label media relations",
     "b77483b028ea0386ee774773b3104c4e41e4d179818d7d3d654464f1e478854d"},
    {"add media indexes for remote_id and state queries",
     "1af019cbbdd283a1de0e2d706911be08e4c010674c91f85ca45670767e442ccb"},
    {"add shared collections", "e90fc90dd2c896702fac70de48f39c86dea5c6cc27acffedc792cbb51f5892b4"},
    {"add composite index for media count queries",
     "52c88400cfa10c610f96e5a3caeb500bc89d31eb1aac1a437d172fc7ac804c6c"},
    {"add share link to collections",
     "12c0c073938108b3f2cc4c4c9a56801b4df07250ce03e5723ed51875937ab5fa"},
    {"add active collection media lookup index",
     "1d5b8e3d725b8d5bf8b795ed46d520da5576793155010d355888597827b6ca32"},
    {"remove legacy original cache entries",
     "d9f551f9cf3ef45575025301c447a59140ae824609d6106bd6061c214f7a3478"},
    {"backfill and index media sizes",
     "31461e802d586a32c037b13d5408896b5c7bdddb2b3e1b30c7ce97a683037eb3"},
    {"track face core point migration per cluster",
     "1893901150588de1de919033e1aecdc88699a8d19aea8877c179935c05e63047"},
    {"retry empty AI labels after async completion fixes",
     "e106b7b82b821bd8aaeb86afca7ff26d6add2b544e9d83ff7b255e4ff84c9b3f"},
    {"index the timeline by sort order with its capture times",
     "0e6837e7b6562aec957e739ab1851acd7a36798631df8ccb72d025540783cb6f"},
    {"store cache access stats without row ids",
     "577176a2f42a316fd02939ddad8ce9bbfb27024cb412a12b57bb2414f62dfc6a"},
    {"search label change times",
     "5e0d1b64fc916deb6d77f6806d919d63819924d3fcf1a6e24d4c399af5a159db"},
    {"count the timeline's media per hour of capture",
     "ebc676fcce57b3ca6a358adfc6a1ab80b59604aade7588df8194ebb97822fb27"},
    {"remember the merges of persons",
     "d789c86d470ef9b686e29241507f4ed9e7653b3fa4035b7410b533fcdecda989"},
};

}  // namespace

// The span refers to the constant array and copies nothing. It stays valid for the whole run of
// the program, so callers may keep it.
std::span<const RecordedStep> RecordedSteps() { return kRecorded; }

}  // namespace brendolax::db
