#pragma once
// Every registered type name of the engine and the game, with its type id.
//
// A type id is the HashString of the registered name; ids are the keys of the
// type registry and reach data files, saves and routed messages, so a name may
// never change once it is listed here, misspellings included. Keeping all
// names in one place keeps the ids visible and lets one test prove that no two
// names share an id. The compile-time check below proves every listed id is
// the hash of its name.
//
// A class that declares its registered name (VARN_TYPE_NAME, VARN_SELF_AWARE_TYPE,
// VARN_DECLARE_TYPE_NAME) must find the name in this table: add new names here
// first. Container names are composed at run time from their element names and
// are listed where the registrations of the engine and the game use them.
#include "varn/HashString.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
struct RegisteredTypeName
{
    const char* name;
    uint32_t id;
};

inline constexpr RegisteredTypeName REGISTERED_TYPE_NAMES[] = {
    // Built-in value types. "long long" and "unsigned long long" name the 64-bit integers,
    // "WChar" the 16-bit wide character, "int8" the signed 8-bit integer.
    {"bool", 0xC894953Du},
    {"char", 0xA84C031Du},
    {"int8", 0x6491FA92u},
    {"unsigned char", 0x002AC4A6u},
    {"short", 0xBA226BD5u},
    {"unsigned short", 0xE280BB54u},
    {"WChar", 0x4F1CA8DAu},
    {"int", 0x95E97E5Eu},
    {"unsigned int", 0xF0981EEBu},
    {"long long", 0x63BC72A7u},
    {"unsigned long long", 0x4CCBC7E2u},
    {"float", 0xA6C45D85u},
    {"double", 0xA0EB0F08u},

    // The engine's strings and names.
    {"String", 0x604F4858u},
    {"NarrowString", 0x45F8D2F3u},
    {"WideString", 0x4F87D903u},
    {"IdString", 0x17F685A9u},

    // Engine value types and records.
    {"Vector2", 0x83007030u},
    {"Vector3", 0x840071C3u},
    {"Vector4", 0x890079A2u},
    {"Quaternion", 0xDE63ACADu},
    {"Aabb", 0xE4155F77u},
    {"Entity", 0xC09B32FAu},
    {"EntityBlueprint", 0x3E4F4DFDu},
    {"Timer", 0xEB53A5C2u},
    {"LuaDatabase", 0xB15C475Cu},

    // Routing bases. Routing nodes that declare no name of their own answer "Node" (several
    // classes share it), messages without one answer "Message". "MissionLogic" is registered under
    // its own name while its routing pair answers "Node".
    {"Node", 0x3468032Du},
    {"Message", 0xAE0ED984u},
    {"MissionLogic", 0xE0C2A565u},

    // The game's application states.
    {"InitState", 0xC84A0484u},
    {"ControllerState", 0x83093032u},
    {"GameplayState", 0x971B5CA6u},
    {"ListenServerState", 0x11422D92u},
    {"LoadingState", 0x662E85F8u},
    {"MenuState", 0x1E4EACEFu},
    {"SignInState", 0x9255A05Cu},
    {"BenchmarkState", 0x2DCB5D51u},

    // Routed messages.
    // Between the application states.
    {"ChangeControlerMsg", 0xE7842906u},
    {"EnterGameplayStateMsg", 0x3ED69B9Bu},
    {"EnterMenuStateMsg", 0x427BCAB0u},
    {"EnterSignInStateMsg", 0xD04AE38Du},
    {"FocusGainMsg", 0xC0B784C5u},
    {"FocusLostMsg", 0xBA0DFFF6u},
    {"LeaveSignInAndMoveToNextStateMsg", 0x4397C8D4u},
    {"LoadingStateLeftMsg", 0x6BB058DEu},
    {"PauseGameMsg", 0x4D0EDCA8u},
    {"ResumeGameMsg", 0xEF098D79u},
    {"ServerCloseMsg", 0x0157311Bu},
    {"ChangeCompositorMsg", 0x8F5F9B29u},
    {"RewindStartMsg", 0xFF471D2Bu},
    {"RewindStopMsg", 0x65A61A93u},
    {"RewindSpeedChangeMsg", 0x6CB87966u},
    {"MissionSuccessMsg", 0x224513E5u},
    {"MissionFailedMsg", 0x8C90C089u},
    {"MusicPauseMsg", 0x2F268BABu},
    {"SoundMsg", 0xC0F7816Du},
    {"MusicPlaylistChangeMsg", 0x9FB9BDCBu},
    {"MusicVolumeMsg", 0x4DECADD3u},
    {"MusicResumeMsg", 0x77AB4EB0u},
    {"PlayMsg", 0x0650DE54u},
    {"SoundServer", 0x9535DBB7u},
    {"SoundClient", 0x3D023A03u},
    {"QueueRenderCommandMsg", 0x98F0D1C6u},
    {"PlayerInfoCollectionHasChangedMsg", 0xBE5A1D95u},
    {"SaveGameMsg", 0x7E6FC46Fu},
    {"SaveGatherFinishedMsg", 0x4640971Eu},
    {"SaveStoreStartedMsg", 0xEEE94E9Fu},
    {"SaveStoreCompletedMsg", 0x1B15EC63u},
    {"SaveLoadStartedMsg", 0xCB96F75Eu},
    {"SaveLoadCompletedMsg", 0x6DCA7E9Au},
    {"StartSaveLoadReqMsg", 0x690851EFu},
    {"StartSaveStoreReqMsg", 0x5DBEF1A6u},

    {"ActivateActiveArmorMsg", 0xFAC5DDC6u},
    {"AddSeparationRegionMsg", 0x62129B25u},
    {"ArrivedMsg", 0x78B11CBBu},
    {"AssaultMoveDisabledMsg", 0x5131280Eu},
    {"AssaultMoveEnabledMsg", 0x9B308B27u},
    {"AttachCargoMsg", 0x9FD1B789u},
    {"AttachEffectMsg", 0x5E6C28EAu},
    {"CameraAnimationEndedMsg", 0x491A1B19u},
    {"CameraSplineEndedMsg", 0x03F7FBD2u},
    {"ChangeMarkerVisibleMsg", 0xC31E01C4u},
    {"CommonCooldownStartMsg", 0x65FC3B10u},
    {"ConnectTowersMsg", 0xB6993EC0u},
    {"CrawlEndMsg", 0x098D8D82u},
    {"CrawlStartMsg", 0x119600B5u},
    {"CrosshairMoveMsg", 0x1E4BDA7Fu},
    {"CutsceneStripesChangedMsg", 0xCF0F9F78u},
    {"DialogEndMsg", 0xA891DB2Bu},
    {"DisconnectTowersMsg", 0x642BAD7Eu},
    {"DissolveEntityMsg", 0x1141892Eu},
    {"DropCargoMsg", 0xCEB36871u},
    {"FallingDownMsg", 0x8BE30F6Du},
    {"GhostTowerMsg", 0xEF29833Au},
    {"HealEmitMsg", 0xE310ABF1u},
    {"HealReceiveMsg", 0xC6835919u},
    {"HideHudMsg", 0xB46F7B9Bu},
    {"HideMsg", 0x16204AAAu},
    {"HideSelectorMsg", 0x515CD81Du},
    {"HideTowerRangeMsg", 0x59038340u},
    {"HudControlsClosedMsg", 0x5DE71B99u},
    {"ImpactMsg", 0xDA25D160u},
    {"ImpactWaterMsg", 0x96B1B923u},
    {"InputMsg", 0x485D3A2Cu},
    {"JumpLandedMsg", 0xF3432772u},
    {"JumpReadyMsg", 0x9A28DD55u},
    {"KamikazeMsg", 0x99338B1Bu},
    {"LastControllerUsedMsg", 0x3BEA7769u},
    {"LuaEntityMsg", 0x4DD050D3u},
    {"LuaGlobalMsg", 0x55E8791Fu},
    {"ManualNavMeshReleaseMsg", 0x87665AF7u},
    {"MoneyDecrementVisualMsg", 0x235EC901u},
    {"MoneyIncrementVisualMsg", 0x712C2809u},
    {"NextWaveMsg", 0xE06D58DEu},
    {"PathBlockedForcedLaserFenceMsg", 0x8B9B9404u},
    {"PathBlockedLaserFenceMsg", 0xCB44C99Fu},
    {"PathBlockedTowerMsg", 0x0CC1ADB0u},
    {"PathBossDataMsg", 0xC97C7458u},
    {"PathLengthMsg", 0xCA73FE17u},
    {"PlayerAttakersEscapeMsg", 0x985C4B7Bu},
    {"PathBlockedChunksMsg", 0x9147C225u},
    {"TowerInDangerMsg", 0x6B3EF2B3u},
    {"RecordHighlightEventMsg", 0x2EFA8AC5u},
    {"RemoveEntityMsg", 0x1BC775F7u},
    {"RewardPlayerMsg", 0xC7AAB844u},
    {"RotateToTargetEndMsg", 0x4DF83CA8u},
    {"SafeZoneFoundMsg", 0xED05A43Fu},
    {"SafeZoneMsg", 0xDF2750FBu},
    {"SearchingCoreSpotMsg", 0x64C5313Du},
    {"ShieldDamageMsg", 0x9A3B68B6u},
    {"ShowControlsScreenMsg", 0xF8E55B0Fu},
    {"ShowHudMsg", 0x7BF8583Au},
    {"ShowLaserFenceMouseCursorMsg", 0x81F0F41Eu},
    {"ShowTowerRangeMsg", 0x7FA54CEBu},
    {"SpawnEffectMsg", 0x60962EBEu},
    {"TowerBuildMsg", 0x668B472Fu},
    {"TowerBuildNoMoneyMsg", 0x2D69061Cu},
    {"TowerConnectedMsg", 0x22203EB6u},
    {"TowerDisconnectedMsg", 0xA4E11312u},
    {"TowerMovedMsg", 0x9E257496u},
    {"TowerSelectorEventMsg", 0x2A332D42u},
    {"TowerSoldMsg", 0x88BC37CDu},
    {"TowerUpgradedMsg", 0x59B9DB6Fu},
    {"TriggerMsg", 0xC69890B4u},
    {"UpdateChunkBuilderMsg", 0xCE8C3015u},
    {"UpgradeTowerMsg", 0xDCB645FDu},
    {"VibrateMsg", 0x29DD497Du},
    {"WaveEndedMsg", 0x72823EB1u},
    {"WaveStartedMsg", 0x614D62AEu},
    {"WreckGroundUnitTouchMsg", 0x157FA4F4u},

    // Events of behaviours (the misspellings are the registered names).
    {"ActiveSpacehipLaserArmorEvent", 0x6B5504FEu},
    {"DamageEvent", 0x9289B448u},
    {"DeactiveSpacehipLaserArmorEvent", 0xEFF8F673u},
    {"DestroyEvent", 0x2FB5259Fu},
    {"GravityHoleTiggeredEvent", 0x99A5E214u},
    {"InfluenceEvent", 0x58165700u},
    {"ShockwaveEvent", 0xB7DF7140u},
    {"SpreadFireEvent", 0x333174AEu},
    {"WindEvent", 0x4A0996E5u},

    // Behaviours. "Behavior" is a different record from "Behaviour".
    {"ActiveArmor", 0xC32C30C6u},
    {"Behaviour", 0x3856D9B4u},
    {"BossGunshipMover", 0xCB0BBA41u},
    {"BossHighwayTankMover", 0xAD06ACE8u},
    {"BossWarcarMover", 0x50C02E65u},
    {"Building", 0x8A87BF95u},
    {"Chunk", 0x28F51862u},
    {"ContactDamageDealer", 0x05C46137u},
    {"CoreShield", 0xEEE75873u},
    {"DefenseLightningArmor", 0x70C9853Eu},
    {"EmpArmor", 0xD4C89F14u},
    {"GhostArea", 0xB55FFE09u},
    {"GravityHole", 0x14BB514Bu},
    {"GravityHoleArmor", 0x7872871Au},
    {"HealthGiver", 0x7E23CD64u},
    {"OffensiveDroneBehaviour", 0xF37AE34Du},
    {"TarvikBehaviour", 0x3380C9C1u},
    {"Tracer", 0x95D40374u},
    {"Tree", 0xEDB780F5u},
    {"Trigger", 0xA5EA0DA3u},
    {"Water", 0xD63556B0u},
    {"Wind", 0x94413D27u},
    {"Behavior", 0x1F19A447u},

    // Definitions.
    {"ActiveArmorDef", 0x18F06C4Du},
    {"AmmoDef", 0x739D594Eu},
    {"ArtilleryAmmoDef", 0x27B51972u},
    {"BeamAmmoDef", 0xC311C1D3u},
    {"BehaviourDef", 0xC1311FABu},
    {"BombAmmoDef", 0x293A7252u},
    {"BossGunshipMoverDef", 0x61A31178u},
    {"BossHighwayTankMoverDef", 0x95E18A0Fu},
    {"BossWarcarMoverDef", 0xCB4E540Cu},
    {"BuildingDef", 0x89A0461Cu},
    {"ChunkDef", 0xA1925009u},
    {"ContactDamageDealerDef", 0x78F3E046u},
    {"CoreShieldDef", 0xBCC0A782u},
    {"DefenseLightningArmorDef", 0xDFE05335u},
    {"EmpArmorDef", 0xF72AA6CBu},
    {"FlakAmmoDef", 0x56AD5968u},
    {"FlameAmmoDef", 0x9DE8E305u},
    {"GhostAreaDef", 0xBD60CE50u},
    {"GravityHoleArmorDef", 0x1BC6A9B1u},
    {"GravityHoleDef", 0xAAE9320Au},
    {"HealthGiverDef", 0x5EC8B93Bu},
    {"InstantAmmoDef", 0xE11C23CBu},
    {"InstantWeaponDef", 0x10E7D119u},
    {"MissileAmmoDef", 0xA0EC3158u},
    {"OffensiveDroneBehaviourDef", 0x7E2C5BC4u},
    {"PlayerBombWeaponDef", 0x4D21BE5Bu},
    {"PlayerLaserWeaponDef", 0x2A261832u},
    {"ProjectileAmmoDef", 0x7965AAF3u},
    {"TowerDef", 0x9CFD6F69u},
    {"TracerDef", 0xB971F36Bu},
    {"TreeDef", 0xC51B68BCu},
    {"TriggerDef", 0x9B1757D2u},
    {"WaterDef", 0xB58AF9A7u},
    {"WeaponDef", 0xB03FDCD8u},
    {"WindDef", 0x7DB2BCD6u},

    // Components and compounds.
    {"BossPathInfoComp", 0xC07AC2CCu},
    {"CreepCreatorComp", 0x962E6D55u},
    {"DamageHandicapComp", 0x61AD17F7u},
    {"SpaceshipDescComp", 0x092D7059u},
    {"TriggerComp", 0x2E60F020u},
    {"PlayerControllerCompound", 0x94BDB965u},
    {"SelectorCompound", 0xC33D9519u},
    {"TowerSelectorCompound", 0x6551AC26u},
    {"AIComp", 0xBAE7273Cu},
    {"AmmoComp", 0x5EED564Cu},
    {"AnimatedCollisionComp", 0xB4410A0Bu},
    {"BeamComp", 0x3BEA89E9u},
    {"BehaviourComp", 0x0F1D47CBu},
    {"CameraShakeComp", 0x62A1F16Fu},
    {"ChildDescComp", 0x985C6FEFu},
    {"DecalComp", 0x232B10DDu},
    {"DecalDescComp", 0x98BA704Cu},
    {"DestroyComp", 0xDDF61EEAu},
    {"EffectComp", 0xA931288Bu},
    {"EffectDescComp", 0x5A2F663Au},
    {"FlameComp", 0xD51901B7u},
    {"HealthComp", 0xD33AB4ECu},
    {"LaserFenceComp", 0x07A0E372u},
    {"LifeTimeComp", 0xA83C5E3Du},
    {"LuaDescComp", 0x57BF6383u},
    {"MarkerComp", 0x68105E14u},
    {"MovementComp", 0x16F6AA4Fu},
    {"RandomBlueprintComp", 0xF989FC0Au},
    {"ShockWaveComp", 0xFB7E3C4Fu},
    {"TeamComp", 0x4553FD83u},
    {"TimeWarpComp", 0x9ECB5019u},
    {"TowerComp", 0x17182EB1u},
    {"TurretComp", 0xFBD39F74u},
    {"TypeComp", 0xBD61FD32u},
    {"VibrateComp", 0x4B8AB37Bu},
    {"WeaponComp", 0x8249EC86u},

    // Routing nodes, systems, managers, HUD elements and mission-flow blocks.
    {"BuildingsInfoKeeper", 0xCBEBF664u},
    {"EntitySystem", 0xCD32D083u},
    {"NodeCullerSystem", 0x033C9DBFu},
    {"CutseneInputDispatcher", 0x4B34ADA7u},
    {"GameInputDispatcher", 0x37360468u},
    {"HudActionMenu", 0x48DFEB63u},
    {"HudCooldowns", 0xFA9A45D4u},
    {"HudCrosshair", 0x322A6ADEu},
    {"HudCutscene", 0x5F1956FEu},
    {"HudManager", 0xC3449C25u},
    {"HudMinimap", 0xDF1122BDu},
    {"HudMoneyBar", 0x42DF1BFFu},
    {"LuaManager", 0x59CD2350u},
    {"Observer", 0x3FAC8C77u},

    // The mission flow: its node types, blocks, data blocks and messages (the wave and rule node
    // types are addresses of messages).
    {"Mission", 0x16986AD9u},
    {"MissionFlow", 0x9A324759u},
    {"LuaChunk", 0xFED69A16u},
    {"MissionStart", 0x39FF6C9Bu},
    {"MissionEnd", 0x4257A65Eu},
    {"OrBlock", 0xEDAEF31Du},
    {"SaveBlock", 0xFE299A79u},
    {"SkipMissionFlowStart", 0xB33DC530u},
    {"SkipMissionFlowEnd", 0xEA5016B1u},
    {"Intermission", 0x7FBA93FDu},
    {"GameLogicKeeper", 0xFF33926Du},
    {"WaveGround", 0x5487EA67u},
    {"WaveAir", 0x38E99F80u},
    {"DataBlockFloat", 0xCC5CAA00u},
    {"DataBlockInt", 0x3F1BB7DBu},
    {"DataBlockRandomString", 0xE7242F40u},
    {"InitialDataMsg", 0xD873671Cu},
    {"RequestCoreIdMsg", 0xC53F6E51u},
    {"CoreIdMsg", 0x05D90594u},
    {"LoadCoreMsg", 0x8E681367u},
    {"LoadPlayersMsg", 0x33FDFE02u},
    {"RestartMissionMsg", 0xBBA3F69Fu},
    {"DissolveEntitiesInRadiusMsg", 0x60BAD655u},
    {"AddUnitToPathMsg", 0x65AA0289u},
    {"RemoveUnitFromPathMsg", 0x9C80080Du},
    {"InjectUnitToWaveMsg", 0x2522D2C3u},
    {"UpdatePathMsg", 0x251FEBB4u},
    {"DisplayPathMsg", 0x729F8EF3u},
    {"DisplayPathChangeMsg", 0x563A1607u},
    {"RemoveAllDangerEffectsMsg", 0x3B121DACu},
    {"UnReserveAllGridAroundEntitiesMsg", 0x27E4F064u},
    {"RestoreLaserFencesMsg", 0x62052EFBu},
    {"AchievementsContainer", 0xEB353A54u},
    {"AchievementsCommonContainer", 0xB88648BFu},
    {"StopMissionFlowMsg", 0x7138D5CEu},
    {"ChangeDisplayWavePathMsg", 0x891E0DECu},
    {"RegisterFormationsMsg", 0x68C79025u},
    {"RegisterPathPlannerMsg", 0x5380259Au},
    {"AddGameRulesMsg", 0xEF642A56u},
    {"RemoveGameRulesMsg", 0x32CBDDB3u},
    {"SetGroundWaveParametersMsg", 0xB261A72Eu},
    {"SetAirWaveParametersMsg", 0x90E81C31u},

    // Polymorphic game records and serializers.
    {"AimVolume", 0xF8986B08u},
    {"ConicalAimVolume", 0xE78DA9B1u},
    {"CylindricalAimVolume", 0xBF0E163Eu},
    {"SphericalAimVolume", 0xEEB0651Bu},
    {"MovementIgnore", 0x0ADAB4BAu},
    {"MovementCrawlUnder", 0xA09336F7u},
    {"MovementDestroy", 0xE34A9982u},
    {"MovementJumpOver", 0xE75FB356u},
    {"MovementPassThrough", 0xE37491DEu},
    {"WeaponController", 0x53269D85u},
    {"ManualWeaponController", 0xE011869Fu},
    {"TurretWeaponController", 0xAC42DB8Bu},
    {"Statistics", 0x9E6FB02Au},
    {"KillStatistic", 0xF0046EB1u},
    {"PlayerControllerUserData", 0xFC4FA153u},
    {"PlayerControllerData", 0xE4916290u},
    {"PhysicsShape", 0xEFE02D7Fu},
    {"PhysicsBoxShape", 0xB3FA1488u},
    {"PhysicsMeshShape", 0x11889474u},
    {"PhysicsSphereShape", 0xE3243C98u},
    {"PhysicsPlaneShape", 0xCA425859u},
    {"PhysicsHeightFieldShape", 0x442BEF04u},
    {"PhysicsCapsuleShape", 0x2672F44Eu},
    {"BinarySerializer", 0x8F788E00u},

    // Reference-counted and plain game records.
    {"ActiveArmorMuzzle", 0xBCCA32EBu},
    {"AimPattern", 0xBFF50A24u},
    {"Blueprint", 0xA1680200u},
    {"ChildDesc", 0xEB27D5D8u},
    {"ChunkConnectionDesc", 0x436D3687u},
    {"ChunkDesc", 0xD3345C63u},
    {"ChunkTopologyDesc", 0xB4789062u},
    {"DamagePattern", 0xDE19149Au},
    {"Decal", 0xB010794Eu},
    {"DestroyPattern", 0x9105DE29u},
    {"DestructionLevel", 0x4C76EB93u},
    {"Effect", 0x6EBC2674u},
    {"EffectDesc", 0x9A986C95u},
    {"FlameBox", 0x3944C909u},
    {"FlameData", 0x0E05BC88u},
    {"GravityCharge", 0x63259971u},
    {"LaserFenceData", 0xFFA0C92Du},
    {"Muzzle", 0xE0DBB80Cu},
    {"Progress", 0x1A36A166u},
    {"RandomEffect", 0x8C0D904Fu},
    {"ScenePrecache", 0x5B709C16u},
    {"ShockWavePattern", 0x6C43AAB2u},
    {"SpaceshipParams", 0xC42F5A6Du},
    {"SwarmPattern", 0xFB31087Fu},
    {"TargetMask", 0xC472ED40u},
    {"Turret", 0x6FF798D7u},
    {"Weapon", 0xB7C10361u},
    {"WeaponAffector", 0x8B7725E9u},

    // Records that fields and container elements hold.
    {"BloomParams", 0x9BAAFFAAu},
    {"FogParams", 0x567C106Du},
    {"InfluenceParams", 0xB839E8AEu},
    {"ToneMappingParams", 0xBB165C77u},
    {"WaterParams", 0x755239D6u},
    {"SharedWorldParams", 0xAA712496u},
    {"FirePattern", 0x91823905u},
    {"PlayerKeyConfig", 0xE5DBA3EDu},
    {"PlayerInfo", 0xC2ACF79Cu},
    {"Rewards", 0xFEC1CAABu},
    {"CampaignRewards", 0xC443DDB5u},
    {"StatisticsInfo", 0x3A1CC892u},
    {"StatisticsKeeper", 0x285A3064u},
    {"BuildingsStatistic", 0xFCF56804u},
    {"AffectorDesc", 0x23579120u},
    // The property accessors that affectors write through.
    {"Accessor", 0xCCFEB43Au},
    {"LightActivityAccessor", 0x42051EB5u},
    {"LightDiffuseColorAccessor", 0x848EA345u},
    {"LightSpecularColorAccessor", 0x3F60DB5Eu},
    {"Anim", 0x4884DA70u},
    {"BoneSound", 0xDC349C96u},
    {"DataBlockString", 0x6FDCA59Bu},
    {"Enemy", 0x3BE6834Bu},
    {"FloatData", 0xEC2543E5u},
    {"IntData", 0x34F73A7Eu},
    {"PhysicsObjectDesc", 0x38DB5824u},
    {"PointInfo", 0x5E8C3469u},
    {"RewardUpgradeData", 0x9C6BB812u},
    {"SpawnPoint", 0x72527C0Eu},
    {"StringData", 0x49A97360u},
    {"SubMesh", 0x5B53F0ACu},
    {"WaveInfo", 0xD3E83528u},
    {"BaseReward", 0x9D184EAFu},
    {"DataBlock", 0x1411D402u},
    {"MissionChunk", 0x13B596EEu},
    {"MissionProgress", 0x5B11A772u},
    {"MissionRule", 0x90DF29BFu},
    {"MissionSingleData", 0xBFF4622Du},
    {"FormationData", 0x1F672074u},
    {"PathPlannerData", 0x4B4020D2u},
    {"ShopLink", 0x929C50BDu},
    {"Primitive", 0x59EE5F96u},
    {"RecommendedInfo", 0xD2F0E750u},
    {"RequirementInfo", 0x4B2B0214u},
    {"RewardInfo", 0xFFC9CB62u},
    {"ThreatInfo", 0x56A1A479u},
    {"Sound", 0xB3CA9A34u},
    {"Area", 0x1DB5D664u},
    {"Damage", 0x2DF7D460u},
    {"ShockWave", 0x0FD20178u},
    {"Slowdown", 0x1F3838C4u},
    {"TimeDamage", 0x38A32A15u},
    {"CustomWorldParams", 0x9A9E1DA0u},
    {"SceneParams", 0x879E85D9u},
    // Game packets and the campaign and progress records of the game core.
    {"Pck", 0xB9567A3Du},
    {"CmdPck", 0xACA63597u},
    {"RenderDebugPrimitivesPck", 0xBC75CE68u},
    {"PckHeader", 0x45DA9188u},
    {"CampaignFlow", 0x5D70A12Fu},
    {"SingleCampaignProgress", 0x20750390u},
    {"BiggerCollector", 0x123FB590u},
    {"CoreShieldUpgrade", 0xF66B6509u},
    {"WeaponUnlock", 0xC7A79CA1u},
    {"TowerUnlock", 0xE152FF4Eu},
    {"CoreWeapon", 0xF169D22Eu},
    {"DebrisCollector", 0xA74C21A1u},
    {"LongerLaserFence", 0x14744C34u},
    {"OffensiveDrone", 0xCF84569Eu},
    {"FasterSpaceshipRegeneration", 0x188FFE53u},
    {"DefenseLightning", 0xA962B8B7u},
    {"FasterGhost", 0xA88DE833u},
    {"CoreShockWave", 0x5B02D2F5u},

    // Container types; their names are composed from the element names and holding kinds.
    {"Vector_ActiveArmorMuzzle0", 0x600D572Fu},
    {"Vector_Behavior0", 0x1AAC1213u},
    {"Vector_Behaviour3", 0x8A1BB323u},
    {"Vector_BehaviourDef3", 0x4ED716AEu},
    {"Vector_Blueprint0", 0xC96287B6u},
    {"Vector_ChildDesc0", 0xB0A6D856u},
    {"Vector_Decal0", 0x0D669EA0u},
    {"Vector_DestructionLevel3", 0xEED84212u},
    {"Vector_Effect0", 0x7D826D36u},
    {"Vector_EffectDesc0", 0xB2506F89u},
    {"Vector_Entity0", 0x1FA70E30u},
    {"Vector_FlameBox0", 0x55D2ABA5u},
    {"Vector_GravityCharge0", 0xD9E0096Du},
    {"Vector_IdString0", 0x90075EA9u},
    {"Vector_LaserFenceData0", 0x13BA2FB1u},
    {"Vector_MovementIgnore2", 0x3E3E9566u},
    {"Vector_Muzzle0", 0x623516C2u},
    {"Vector_Progress0", 0xEDFA8AB8u},
    {"Vector_RandomEffect0", 0x4D33C5EBu},
    {"Vector_Statistics1", 0xA7B0B6EFu},
    {"Vector_Turret2", 0x16167379u},
    {"Vector_Weapon3", 0x8EA3471Cu},
    {"Vector_int0", 0x3FAD8F48u},
    {"Set_ChunkConnectionDesc0", 0x9C96C7E0u},
    {"Set_ChunkDesc0", 0x2C31A51Cu},
    {"Map_String0SpaceshipParams0", 0x35A4CD2Bu},
    {"Map_unsigned int0bool0", 0x0A102ADCu},
    {"UnorderedMap_IdString0Aabb0", 0xB51C7DD2u},
    {"UnorderedMap_IdString0DestroyPattern0", 0x6AABE7B4u},
    {"UnorderedMap_IdString0float0", 0x081A336Au},
    {"Pair_IdString0_Aabb0", 0x1AC6F257u},
    {"Pair_IdString0_DestroyPattern0", 0xF8D693A1u},
    {"Pair_IdString0_float0", 0x1C40EE0Du},
    {"Pair_String0_SpaceshipParams0", 0xE41F5954u},
    {"Pair_unsigned int0_bool0", 0xDD794B3Bu},
    {"Pair_String0_Map_String0unsigned int00", 0x08FE1142u},
    {"Pair_String0_Map_String0Map_String0unsigned int000", 0x8ADF93F0u},
    {"Vector_BaseReward1", 0xF8846D6Cu},
    {"Vector_MissionProgress1", 0x3B31A32Bu},
    {"Vector_MissionRule1", 0xC5958958u},
    {"Vector_Primitive2", 0xEA01279Au},
    {"Vector_RecommendedInfo2", 0x71E9B558u},
    {"Vector_RequirementInfo2", 0x21CD88B8u},
    {"Vector_RewardInfo2", 0xF00686AAu},
    {"Vector_ThreatInfo2", 0x15E1F7D3u},
    {"Vector_Vector20", 0x74174C46u},
    {"Vector_StatisticsInfo0", 0x506795D8u},
    {"Map_int0Vector_int00", 0xA8657234u},
    {"Map_int0Map_int0Vector_int000", 0xE0DB23A0u},
    {"Pair_int0_Vector_int00", 0x9BCC6F23u},
    {"Pair_int0_Map_int0Vector_int000", 0x85FD8945u},
    {"Vector_DataBlock1", 0x807D6323u},
    {"Vector_MissionChunk1", 0x51AAFD67u},
    {"Vector_MissionSingleData1", 0xACC1E812u},
    {"Vector_DataBlockString0", 0xBB4F52DBu},

    // ---- Component registry block: the engine's component types, the weapon definitions and the
    // containers of the engine's component records. ----
    // The engine's component types.
    {"LightComp", 0x2ED3E54Cu},
    {"PhysicsDescComp", 0xCA847340u},
    {"PlayerControllerComp", 0x9295EBDFu},
    {"NodeCullerComp", 0xC6AE802Du},
    {"AnimationComp", 0x49DA3B22u},
    {"ParticleDescComp", 0xA0796659u},
    {"SkeletonDescComp", 0x54770F8Cu},
    {"SoundComp", 0xD42C904Bu},
    {"IdComp", 0xDDC7AD57u},
    {"BlueprintComp", 0xCF328657u},
    {"PositionComp", 0x8372C099u},
    {"OrientComp", 0x905FA76Bu},
    {"ScaleComp", 0x98D6F796u},
    {"LocalAabbComp", 0xB8B15A51u},
    {"CameraComp", 0x6A78E6BDu},
    {"RenderableDescComp", 0x9068F97Fu},
    {"AffectorComp", 0x909738EAu},
    {"OwnershipComp", 0x5BBAEE8Du},
    {"NoSaveComp", 0x3DF97A44u},
    {"ParentComp", 0x055FD082u},
    {"NodeAnimationComp", 0xAFE1BCDAu},
    {"WorldAabbComp", 0xDE26551Au},
    {"NetRepComp", 0x3B469A40u},
    // The skeleton state record (no component type of its own).
    {"SkeletonComp", 0xCE471B1Du},
    // Weapon definitions.
    {"ArtilleryWeaponDef", 0x774EDCA4u},
    {"BeamWeaponDef", 0x029B6791u},
    {"FlameWeaponDef", 0x88392ACBu},
    {"MissileWeaponDef", 0xB84BBC82u},
    {"PlayerMissileWeaponDef", 0xF95939B3u},
    {"PlayerPlasmaWeaponDef", 0xA91223D5u},
    {"ProjectileWeaponDef", 0xE7BA7FB1u},
    // Containers of the engine's component records and of the tower definition.
    {"Vector_AffectorDesc0", 0x081D4C32u},
    {"Vector_Anim0", 0x575EB66Au},
    {"Vector_String0", 0x614D13A6u},
    {"Vector_PhysicsObjectDesc0", 0x39B655BAu},
    {"Vector_PhysicsShape2", 0x3B1F74D1u},
    {"Vector_SubMesh0", 0xA86E871Au},
    {"SmallVector_Sound0", 0xA983EF39u},
    {"Vector_BoneSound0", 0xC0CDE8D4u},
    // ---- End of the component registry block. ----

    // ---- Entity core block: math values, the component base, debug primitives, routed and net
    // records, the Lua database lists, and the keys that guard the math and string registrations
    // (keys only: no type of these two names is ever registered). ----
    {"Sphere", 0x222DA338u},
    {"HollowSphere", 0x33B0C2ABu},
    {"Comp", 0x706EF40Au},
    {"BoxPrimitive", 0x3FCA8B0Fu},
    {"LinePrimitive", 0x0FA3568Cu},
    {"SpherePrimitive", 0x2B4A3A29u},
    {"CylinderPrimitive", 0xE82FAC84u},
    {"RoutableMessage", 0x0E9183C2u},
    {"NetPacketHeader", 0xA10B5615u},
    {"NetServerWelcome", 0x73940751u},
    {"NetJoinPlayerReq", 0x26BCE71Bu},
    {"NetJoinPlayerRes", 0x28BCEA41u},
    {"NetPlayerInputs", 0xDA7802E0u},
    {"Vector_IntData0", 0x4DC974C0u},
    {"Vector_FloatData0", 0xFF838701u},
    {"Vector_StringData0", 0xEB8B9676u},
    {"MathTypesRegistrar", 0x3A023A73u},
    {"StringTypesRegistrar", 0x21A3AEB0u},
    // ---- End of the entity core block. ----

    // ---- Text serializer block. ----
    {"TextSerializer", 0x340757EAu},
    // ---- End of the text serializer block. ----

    // Records of the serializers' own tests; no data file names them.
    {"SerialTestRecord", 0x4F5BE770u},
    {"SerialTestInner", 0x64893FA3u},
    {"SerialTestShape", 0x50F3EE02u},
    {"SerialTestCircle", 0xB4C0AE75u},
    {"SerialTestSquare", 0x2B6D2002u},
    {"SerialTestOrder", 0x9B588DA3u},
    {"SerialTestLoose", 0x3E3740D5u},
    // Accessors of the affector tests.
    {"AffectorTestScalarAccessor", 0x12D18002u},
    {"AffectorTestVector2Accessor", 0x4EF17BDFu},
    {"AffectorTestVector3Accessor", 0x5F7CDDB0u},
    {"AffectorTestVector4Accessor", 0x545A62D9u},
    // Behaviours and definitions of the behaviour tests.
    {"BehaviourTestProbe", 0x52279F7Au},
    {"BehaviourTestProbeDef", 0x78A1B251u},
    {"BehaviourTestOrphanDef", 0x555B3B85u},
    {"BehaviourTestOther", 0xF65B5462u},
    {"BehaviourTestOtherDef", 0x3279E409u},
};

inline constexpr std::size_t REGISTERED_TYPE_NAME_COUNT =
    sizeof(REGISTERED_TYPE_NAMES) / sizeof(REGISTERED_TYPE_NAMES[0]);

namespace detail
{
constexpr bool SameTypeName(const char* a, const char* b) noexcept
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Indices, not pointers: the sanitizer builds cannot compare addresses in
// constant expressions.
constexpr bool RegisteredTypeIdsMatchNames() noexcept
{
    for (std::size_t i = 0; i < REGISTERED_TYPE_NAME_COUNT; ++i)
    {
        if (HashString(REGISTERED_TYPE_NAMES[i].name) != REGISTERED_TYPE_NAMES[i].id)
            return false;
    }
    return true;
}

// The index of the name's entry, or REGISTERED_TYPE_NAME_COUNT.
constexpr std::size_t RegisteredTypeNameIndex(const char* name) noexcept
{
    for (std::size_t i = 0; i < REGISTERED_TYPE_NAME_COUNT; ++i)
    {
        if (SameTypeName(REGISTERED_TYPE_NAMES[i].name, name))
            return i;
    }
    return REGISTERED_TYPE_NAME_COUNT;
}
} // namespace detail

static_assert(detail::RegisteredTypeIdsMatchNames(), "a listed type id is not the hash of its name");

constexpr bool IsRegisteredTypeName(const char* name) noexcept
{
    return detail::RegisteredTypeNameIndex(name) < REGISTERED_TYPE_NAME_COUNT;
}

// The table's entry for the name, or null.
inline const RegisteredTypeName* FindRegisteredTypeName(const char* name) noexcept
{
    const std::size_t index = detail::RegisteredTypeNameIndex(name);
    return index < REGISTERED_TYPE_NAME_COUNT ? &REGISTERED_TYPE_NAMES[index] : nullptr;
}
} // namespace Varn
