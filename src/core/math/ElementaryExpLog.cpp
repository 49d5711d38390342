// The exponential, the logarithm and the power of the project's own
// elementary functions (Elementary.h), made as Elementary.cpp describes: the
// same rules hold here, and changing any constant or the order of any
// operation changes results.

#include "core/math/Elementary.h"

#include "core/math/DoubleDouble.h"

using namespace GDoubleDouble;

namespace
{
// For the mantissa's top seven bits j: 1/c, -log(1/c) as hi and lo;
// c is the middle of the bucket, halved for j >= 64 (those take k + 1).
// The buckets next to 1 use c = 1 so that log is exact near 1.
constexpr double LogTable[128][3] = {
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
    {0x1.fa11caa01fa12p-1, 0x1.7dc475f810a69p-7, 0x1.74944bc161072p-61},
    {0x1.f6310aca0dbb5p-1, 0x1.3cea44346a584p-6, -0x1.865ad48159d00p-61},
    {0x1.f25f644230ab5p-1, 0x1.b9fc027af919ap-6, -0x1.90ae69229dc86p-60},
    {0x1.ee9c7f8458e02p-1, 0x1.1b0d98923d97fp-5, -0x1.74d7444dd6241p-59},
    {0x1.eae807aba01ebp-1, 0x1.58a5bafc8e4d3p-5, -0x1.cab8569c56e40p-64},
    {0x1.e741aa59750e4p-1, 0x1.95c830ec8e3f2p-5, 0x1.eb41d00a417e9p-60},
    {0x1.e3a9179dc1a73p-1, 0x1.d276b8adb0b56p-5, 0x1.078f14c95ff53p-59},
    {0x1.e01e01e01e01ep-1, 0x1.075983598e471p-4, 0x1.006d2999e22dcp-58},
    {0x1.dca01dca01dcap-1, 0x1.253f62f0a1417p-4, 0x1.1f6d34e01d981p-61},
    {0x1.d92f2231e7f8ap-1, 0x1.42edcbea646eep-4, -0x1.511583653349bp-58},
    {0x1.d5cac807572b2p-1, 0x1.60658a93750c4p-4, -0x1.f108b1d8436d3p-59},
    {0x1.d272ca3fc5b1ap-1, 0x1.7da766d7b12d0p-4, 0x1.a2240644d7da2p-59},
    {0x1.cf26e5c44bfc6p-1, 0x1.9ab42462033aep-4, -0x1.a099e1c184e8ep-59},
    {0x1.cbe6d9601cbe7p-1, 0x1.b78c82bb0eda0p-4, -0x1.3ef0e61f9b03cp-58},
    {0x1.c8b265afb8a42p-1, 0x1.d4313d66cb35dp-4, 0x1.b90dd951d90fap-58},
    {0x1.c5894d10d4986p-1, 0x1.f0a30c01162a4p-4, 0x1.8be64b8b7759bp-59},
    {0x1.c26b5392ea01cp-1, 0x1.0671512ca596fp-3, -0x1.2f39b81479b67p-58},
    {0x1.bf583ee868d8bp-1, 0x1.14785846742acp-3, 0x1.94409f1d3f83ap-60},
    {0x1.bc4fd65883e7bp-1, 0x1.2266f190a5acdp-3, -0x1.dab840e7f6177p-57},
    {0x1.b951e2b18ff23p-1, 0x1.303d718e47fd5p-3, -0x1.b5ae71f658247p-57},
    {0x1.b65e2e3beee05p-1, 0x1.3dfc2b0ecc62ap-3, 0x1.ba62b8c13f7f4p-57},
    {0x1.b37484ad806cep-1, 0x1.4ba36f39a55e5p-3, -0x1.f767e433c98aap-57},
    {0x1.b094b31d922a4p-1, 0x1.59338d9982085p-3, 0x1.8d16eaaba9419p-57},
    {0x1.adbe87f94905ep-1, 0x1.66acd4272ad51p-3, -0x1.9201c9c3d5165p-59},
    {0x1.aaf1d2f87ebfdp-1, 0x1.740f8f54037a3p-3, 0x1.6d9bf9d57b326p-58},
    {0x1.a82e65130e159p-1, 0x1.815c0a14357e9p-3, 0x1.141b7f8c5fa9ep-58},
    {0x1.a574107688a4ap-1, 0x1.8e928de886d41p-3, 0x1.2589eb96a6240p-59},
    {0x1.a2c2a87c51ca0p-1, 0x1.9bb362e7dfb85p-3, -0x1.51439c1ff83e7p-58},
    {0x1.a01a01a01a01ap-1, 0x1.a8becfc882f19p-3, -0x1.a8c37918c39ebp-58},
    {0x1.9d79f176b682dp-1, 0x1.b5b519e8fb5a6p-3, -0x1.d5d8023e61e5fp-57},
    {0x1.9ae24ea5510dap-1, 0x1.c2968558c18c2p-3, 0x1.6108e3ae024acp-60},
    {0x1.9852f0d8ec0ffp-1, 0x1.cf6354e09c5ddp-3, 0x1.339a07d55b696p-57},
    {0x1.95cbb0be377aep-1, 0x1.dc1bca0abec7bp-3, 0x1.c698a33316dfbp-58},
    {0x1.934c67f9b2ce6p-1, 0x1.e8c0252aa5a60p-3, -0x1.dc074737f9135p-60},
    {0x1.90d4f120190d5p-1, 0x1.f550a564b7b37p-3, -0x1.13a09202fe73dp-57},
    {0x1.8e6527af1373fp-1, 0x1.00e6c45ad501dp-2, -0x1.3b9568ff6feadp-57},
    {0x1.8bfce8062ff3ap-1, 0x1.071b85fcd590dp-2, 0x1.08b83fcbdef40p-57},
    {0x1.899c0f601899cp-1, 0x1.0d46b579ab74bp-2, 0x1.21f640e1e5ec9p-56},
    {0x1.87427bcc092b9p-1, 0x1.136870293a8b0p-2, 0x1.86cc531dba494p-57},
    {0x1.84f00c2780614p-1, 0x1.1980d2dd4236fp-2, -0x1.02c2e4f1b2eb9p-56},
    {0x1.82a4a0182a4a0p-1, 0x1.1f8ff9e48a2f3p-2, -0x1.93fbf3418960dp-57},
    {0x1.8060180601806p-1, 0x1.2596010df763ap-2, -0x1.9eed8ae0ebd3cp-59},
    {0x1.7e225515a4f1dp-1, 0x1.2b9303ab89d25p-2, -0x1.85ad7f614ab51p-58},
    {0x1.7beb3922e017cp-1, 0x1.31871c9544185p-2, -0x1.ea3598981366fp-57},
    {0x1.79baa6bb6398bp-1, 0x1.3772662bfd85cp-2, 0x1.02a7589fba088p-57},
    {0x1.77908119ac60dp-1, 0x1.3d54fa5c1f710p-2, 0x1.53668e578d9cdp-58},
    {0x1.756cac201756dp-1, 0x1.432ef2a04e813p-2, -0x1.83262e2b59206p-57},
    {0x1.734f0c541fe8dp-1, 0x1.49006804009d0p-2, -0x1.bff0d07c5df6dp-59},
    {0x1.713786d9c7c09p-1, 0x1.4ec9732600269p-2, -0x1.1aa87d977dc5ep-56},
    {0x1.6f26016f26017p-1, 0x1.548a2c3add263p-2, -0x1.58ce7bf1846eep-56},
    {0x1.6d1a62681c861p-1, 0x1.5a42ab0f4cfe2p-2, -0x1.c6bcb7dee9a3dp-56},
    {0x1.6b1490aa31a3dp-1, 0x1.5ff3070a793d4p-2, -0x1.063077d7e37b7p-56},
    {0x1.691473a88d0c0p-1, 0x1.659b57303e1f2p-2, 0x1.db0af8efb83c7p-62},
    {0x1.6719f3601671ap-1, 0x1.6b3bb2235943dp-2, 0x1.957a93326784dp-56},
    {0x1.6524f853b4aa3p-1, 0x1.70d42e2789236p-2, 0x1.ee99bf7143954p-56},
    {0x1.63356b88ac0dep-1, 0x1.7664e1239dbcfp-2, -0x1.d6d5d64f5daf8p-57},
    {0x1.614b36831ae94p-1, 0x1.7bede0a37afbfp-2, -0x1.6783cb9801a5bp-56},
    {0x1.5f66434292dfcp-1, 0x1.816f41da0d495p-2, 0x1.76dc35fb48fe4p-56},
    {0x1.5d867c3ece2a5p-1, 0x1.86e919a330ba1p-2, -0x1.700c9d2029045p-56},
    {0x1.5babcc647fa91p-1, 0x1.8c5b7c858b48bp-2, 0x1.d754b0205fa6cp-56},
    {0x1.59d61f123ccaap-1, 0x1.91c67eb45a83ep-2, 0x1.5e3ea3b96a3dfp-57},
    {0x1.5805601580560p-1, 0x1.972a341135159p-2, -0x1.5a3f62db48f27p-56},
    {0x1.56397ba7c52e2p-1, 0x1.9c86b02dc0862p-2, 0x1.7e81149622bdfp-56},
    {0x1.54725e6bb82fep+0, -0x1.23ec5991eba49p-2, -0x1.76eba35bbf0dfp-61},
    {0x1.52aff56a8054bp+0, -0x1.1e9e1678899f5p-2, -0x1.64b0dd2687939p-58},
    {0x1.50f22e111c4c5p+0, -0x1.1956d3b9bc2f9p-2, -0x1.0e75a3542856fp-58},
    {0x1.4f38f62dd4c9bp+0, -0x1.14167ef367784p-2, -0x1.ef824daaf53e9p-56},
    {0x1.4d843bedc2c4cp+0, -0x1.0edd060b78082p-2, -0x1.2d4b610d7d4f5p-57},
    {0x1.4bd3edda68fe1p+0, -0x1.09aa572e6c6d4p-2, -0x1.f9e17343426a9p-56},
    {0x1.4a27fad76014ap+0, -0x1.047e60cde83b7p-2, -0x1.08869cbf9e344p-56},
    {0x1.4880522014880p+0, -0x1.feb2233ea07cbp-3, -0x1.8de00938b4c30p-61},
    {0x1.46dce34596066p+0, -0x1.f474b134df228p-3, 0x1.9f1df7b5daab7p-60},
    {0x1.453d9e2c776cap+0, -0x1.ea4449f04aaf5p-3, 0x1.f33919ab94074p-57},
    {0x1.43a2730abee4dp+0, -0x1.e020cc6235ab5p-3, 0x1.f0adb91423f18p-57},
    {0x1.420b5265e5951p+0, -0x1.d60a17f903514p-3, 0x1.50df841a71b7ap-57},
    {0x1.40782d10e6566p+0, -0x1.cc000c9db3c52p-3, -0x1.67a2a8500729ep-58},
    {0x1.3ee8f42a5af07p+0, -0x1.c2028ab17f9b5p-3, -0x1.c11aa3853a5f0p-57},
    {0x1.3d5d991aa75c6p+0, -0x1.b811730b823d4p-3, 0x1.d7c46328983c6p-58},
    {0x1.3bd60d9232955p+0, -0x1.ae2ca6f672bd8p-3, 0x1.a4a356155f779p-57},
    {0x1.3a524387ac822p+0, -0x1.a454082e6ab03p-3, 0x1.e0df823a3cb3dp-58},
    {0x1.38d22d366088ep+0, -0x1.9a8778debaa3ap-3, -0x1.28fbfb0e3f0fcp-58},
    {0x1.3755bd1c945eep+0, -0x1.90c6db9fcbcdbp-3, 0x1.357718d7ca4cfp-58},
    {0x1.35dce5f9f2af8p+0, -0x1.871213750e994p-3, 0x1.a97a0ca115d60p-57},
    {0x1.34679ace01346p+0, -0x1.7d6903caf5acdp-3, 0x1.0b17c301d6e14p-57},
    {0x1.32f5ced6a1dfap+0, -0x1.73cb9074fd14dp-3, 0x1.721a000b4cf01p-57},
    {0x1.3187758e9ebb6p+0, -0x1.6a399dabbd383p-3, -0x1.76332bd4b341fp-57},
    {0x1.301c82ac40260p+0, -0x1.60b3100b09474p-3, -0x1.526cee0fd7f4ap-57},
    {0x1.2eb4ea1fed14bp+0, -0x1.5737cc9018cddp-3, 0x1.00b28ef013c72p-57},
    {0x1.2d50a012d50a0p+0, -0x1.4dc7b897bc1c7p-3, -0x1.b60ae1ff0e82ep-59},
    {0x1.2bef98e5a3711p+0, -0x1.4462b9dc9b3dcp-3, 0x1.85388d830c709p-59},
    {0x1.2a91c92f3c105p+0, -0x1.3b08b6757f2a7p-3, -0x1.5e1ad9be0a4cdp-57},
    {0x1.293725bb804a5p+0, -0x1.31b994d3a4f86p-3, 0x1.1238b5efe0665p-57},
    {0x1.27dfa38a1ce4dp+0, -0x1.28753bc11aba2p-3, 0x1.7394d9fa33313p-57},
    {0x1.268b37cd60127p+0, -0x1.1f3b925f25d44p-3, -0x1.08b27be4e6b15p-57},
    {0x1.2539d7e9177b2p+0, -0x1.160c8024b27b0p-3, 0x1.355bfd870afebp-59},
    {0x1.23eb79717605bp+0, -0x1.0ce7ecdccc28bp-3, -0x1.1b57fea88da98p-59},
    {0x1.22a0122a0122ap+0, -0x1.03cdc0a51ec0dp-3, -0x1.19e2d3f8b7d10p-57},
    {0x1.21579804855e6p+0, -0x1.f57bc7d9005dbp-4, 0x1.d361574fb24e2p-58},
    {0x1.2012012012012p+0, -0x1.e3707ee30487bp-4, -0x1.9399d9aaf3b33p-59},
    {0x1.1ecf43c7fb84cp+0, -0x1.d179788219362p-4, 0x1.b12841044a96cp-58},
    {0x1.1d8f5672e4abdp+0, -0x1.bf968769fca18p-4, 0x1.06e4fb7af9c69p-58},
    {0x1.1c522fc1ce059p+0, -0x1.adc77ee5aea8ep-4, -0x1.d7d8f39bee658p-58},
    {0x1.1b17c67f2bae3p+0, -0x1.9c0c32d4d254dp-4, 0x1.627a0e199f569p-58},
    {0x1.19e0119e0119ep+0, -0x1.8a6477a91dc29p-4, 0x1.3d4190a482421p-58},
    {0x1.18ab083902bdbp+0, -0x1.78d02263d82d7p-4, -0x1.cbca5b4fdb87ep-58},
    {0x1.1778a191bd684p+0, -0x1.674f089365a78p-4, -0x1.ca64e9980e048p-59},
    {0x1.1648d50fc3201p+0, -0x1.55e10050e0382p-4, -0x1.9a0629e3973e4p-58},
    {0x1.151b9a3fdd5c9p+0, -0x1.4485e03dbdfb0p-4, -0x1.3ba349aadbc6dp-58},
    {0x1.13f0e8d344724p+0, -0x1.333d7f8183f4ap-4, 0x1.adaa06e211e9ep-59},
    {0x1.12c8b89edc0acp+0, -0x1.2207b5c7854a1p-4, -0x1.b3f0431efb154p-58},
    {0x1.11a3019a74826p+0, -0x1.10e45b3cae829p-4, -0x1.9b5ed72e6d974p-58},
    {0x1.107fbbe011080p+0, -0x1.ffa6911ab9309p-5, 0x1.cd9f1f95c2ef1p-59},
    {0x1.0f5edfab325a2p+0, -0x1.dda8adc67ee59p-5, 0x1.31936790bb3b2p-59},
    {0x1.0e40655826011p+0, -0x1.bbcebfc68f424p-5, 0x1.cd1862f854848p-59},
    {0x1.0d24456359e3ap+0, -0x1.9a187b573de81p-5, -0x1.b13b26f298a6ap-64},
    {0x1.0c0a7868b4171p+0, -0x1.788595a3577c8p-5, -0x1.2f7c4c5b3c8bdp-62},
    {0x1.0af2f722eecb5p+0, -0x1.5715c4c03cee1p-5, -0x1.5101dc4ebf91fp-59},
    {0x1.09ddba6af8360p+0, -0x1.35c8bfaa13069p-5, 0x1.50830a65543a8p-63},
    {0x1.08cabb37565e2p+0, -0x1.149e3e4005a8dp-5, 0x1.a9a4168fcebebp-60},
    {0x1.07b9f29b8eae2p+0, -0x1.e72bf2813ce6ap-6, 0x1.8a4bba6a354fap-60},
    {0x1.06ab59c7912fbp+0, -0x1.a55f548c5c427p-6, -0x1.f60d2fc36a0d9p-61},
    {0x1.059eea0727586p+0, -0x1.63d6178690bbep-6, 0x1.18ed4d357c9dcp-60},
    {0x1.04949cc1664c5p+0, -0x1.228fb1fea2e0ap-6, -0x1.3284991fe3d5cp-61},
    {0x1.038c6b78247fcp+0, -0x1.c317384c75f0dp-7, -0x1.806208c04c21fp-61},
    {0x1.02864fc7729e9p+0, -0x1.41929f968330cp-7, -0x1.3aae809b43dd0p-61},
    {0x1.0182436517a37p+0, -0x1.8121214586b02p-8, 0x1.c7d68c0d910f2p-62},
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
};
// 2^(i/64) as hi and lo.
constexpr double ExpTable[64][2] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};


// ---------------------------------------------------------------------------
// Exponential of a double-double: x = (64·k + i)·ln2/64 + r, |r| <= ln2/128,
// exp(x) = 2^k · 2^(i/64) · e^r with 2^(i/64) from the table.

constexpr double InvLn2By64 = 0x1.71547652b82fep+6;
// The limits on x keep |n| below 2^17, so 17 bits of n and 36 bits here just fit a double's 53. A
// wider range for x or more bits in this constant would break the exact reduction in ExpDD.
constexpr double Ln2By64Hi = 0x1.62e42fefa0000p-7; // 36 bits: n times it is exact
// The rest of ln2/64 below Ln2By64Hi. Its product with n may round, because it is so small that
// the error falls far below the last place of the remainder.
constexpr double Ln2By64Lo = 0x1.cf79abc9e3b3ap-46;

// (hi + lo)·2^e rounded once, also where the result is subnormal; hi is
// near [1, 2) and |lo| < hi.
double ScaleDD(double hi, double lo, int e)
{
    // The limit is -1021 and not -1022 because hi + lo can be a little below 1: with at least 0.5
    // in front, the scaled value is still a normal number, so multiplying by the power of two adds
    // no second rounding.
    if (e >= -1021)
    {
        const double v = hi + lo;
        // e reaches 1024 at the top of the range, where Pow2(e) would have the bits of infinity.
        // For x = 709.78, n is 65536, so e = 1024 and v is about 0.9973: scaling by 2^1023 and
        // then by 2 gives a finite result.
        return e <= 1023 ? v * Pow2(e) : v * Pow2(e - 1) * 2.0;
    }
    // Subnormal: round hi alone to the result's spacing, then let lo decide
    // whether that was the nearest multiple.
    const DD v = FastTwoSum(hi, lo);
    hi = v.hi;
    lo = v.lo;
    // e goes down to -1077 (n = -68880 for x just above -746), below what Pow2 can form, so the
    // scaling takes two steps. The first product is exact; the second one rounds to a multiple of
    // 2^-1074.
    double t = hi * Pow2(e + 600) * 0x1p-600;
    // Brings the rounded t back to the scale of hi so the two can be compared, again in two steps
    // because Pow2(-e) would be out of range for the lowest e.
    const double back = t * 0x1p600 * Pow2(-600 - e); // exact
    // What t leaves out of the true sum, in the scale of hi.
    const double d = (hi - back) + lo;
    // The spacing of subnormals, 2^-1074, seen in the scale of hi: 1 for e = -1074, 8 for e =
    // -1077.
    const double quantum = Pow2(-1074 - e);
    // A remainder of more than half a step means hi alone rounded to the wrong neighbour. With e =
    // -1074, hi = 1.5 and lo = -2^-53, the tie goes to 2 steps and d is just under -0.5, so t
    // drops to 1 step, the nearest to 1.4999...
    if (d > 0.5 * quantum)
        t += 0x1p-1074;
    else if (d < -0.5 * quantum)
        t -= 0x1p-1074;
    return t;
}

// e^(xh + xl) for -746 < xh < 709.8.
double ExpDD(double xh, double xl)
{
    // The nearest whole number of ln2/64 steps in xh. For xh = 1 this is 92, since 1 / 0.0108304 =
    // 92.33; then k = 1, i = 28 and r = 0.0036, and 2 · 1.354256 · 1.003607 = 2.71828.
    const double fn = (xh * InvLn2By64 + RoundShift) - RoundShift;
    // The conversion relies on the callers' range checks: a NaN or a huge xh would have no int
    // value.
    const int n = int(fn);
    const double rh = xh - fn * Ln2By64Hi; // exact
    // The caller's low part joins here, where the numbers are small enough for it to count.
    const double rl = xl - fn * Ln2By64Lo;
    const double r = rh + rl;
    // Recovers what rounding rh + rl into r dropped.
    const double rlo = (rh - r) + rl;
    // The terms r²/2 to r^6/720 of the series of e^r. At the largest |r|, about 0.0054, the first
    // term left out, r^7/5040, is near 3e-20, far below half an ulp of 1.
    const double q =
        r * r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720)))));
    // The small parts are added together before r, so that little of them is lost. As |p| is under
    // 0.006, its own rounding error is small beside an ulp of the final result.
    const double p = r + (rlo + q); // e^r - 1
    // The mask and the arithmetic shift below agree for negative n too: n = -1 gives i = 63 and k
    // = -1, that is 2^(63/64 - 1).
    const double* t = ExpTable[n & 63];
    // The leading table value stays apart from the small terms, so that ScaleDD makes the one
    // sizeable rounding, at the precision the result really has.
    return ScaleDD(t[0], t[1] + (t[0] * p + t[1] * p), n >> 6);
}

// ---------------------------------------------------------------------------
// Natural logarithm of a finite x > 0 as a double-double: x = 2^k·m with m
// near [0.75, 1.5), m = c·(1 + r) with 1/c from the table, |r| < 2^-7, and
// log(1 + r) by its series (the first two terms in double-double).

constexpr double Ln2Hi = 0x1.62e42fefa3800p-1; // 42 bits: k times it is exact
// The rest of ln 2 below Ln2Hi. In LogDD |k| is at most 1074, which takes 11 bits, and those with
// the 42 of Ln2Hi fill a double; the product with this part may round, being tiny.
constexpr double Ln2Lo = 0x1.ef35793c76730p-45;

// Log and Pow deal with zero, infinity, NaN and the sign first, since the bit fields are read here
// without checks. For x = 10: k = 3, m = 1.25, j = 32, c = 1.2539 and r = -0.003115, so the sum is
// 2.079442 + 0.226264 - 0.003120 = 2.302585.
DD LogDD(double x)
{
    uint64 b = Bits(x);
    int k = 0;
    // A subnormal has no implied leading 1, so its exponent and fraction fields can't be used as
    // they are. Multiplying by 2^54 is exact and makes it normal (2^-1074 becomes 2^-1020); k
    // starts at -54 to make up for it.
    if (b < 0x0010000000000000ULL) // subnormal
    {
        x *= 0x1p54;
        b = Bits(x);
        k = -54;
    }
    k += int(b >> 52) - 1023;
    // Bits 45 to 51, the top seven of the fraction, pick one of 128 equal buckets of [1, 2).
    const int j = int((b >> 45) & 127);
    // Replacing the exponent field by that of 1 leaves m in [1, 2).
    double m = FromBits((b & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
    // Halving the upper half puts values just below 1 at k = 0. For x = 0.999, m = 1.998 becomes
    // 0.999 and k goes from -1 to 0; otherwise -ln 2 and log 1.998 would nearly cancel and lose
    // the leading digits.
    if (j >= 64)
    {
        m *= 0.5;
        ++k;
    }
    const double* t = LogTable[j];
    DD r;
    // Holds for j = 0 and j = 127. When k is 0 as well, the first sum below is zero and the result
    // starts from an exact r, which keeps its relative precision however close x is to 1.
    if (t[0] == 1.0)
        r = {m - 1.0, 0.0}; // exact
    else
    {
        const DD p = TwoProd(m, t[0]);
        r = TwoSum(p.hi - 1.0, p.lo); // p.hi - 1 is exact
    }
    const double rh = r.hi;
    const DD sq = TwoProd(rh, rh);
    // The series of log(1 + r) from r³ on, with r³ taken out: 1/3 - r/4 + ... + r^8/11. The terms
    // r and -r²/2 are too large for plain double and are summed apart.
    const double series =
        1.0 / 3 +
        rh * (-1.0 / 4 +
              rh * (1.0 / 5 +
                    rh * (-1.0 / 6 +
                          rh * (1.0 / 7 + rh * (-1.0 / 8 + rh * (1.0 / 9 + rh * (-1.0 / 10 + rh * (1.0 / 11))))))));
    const double dk = double(k);
    // The large terms are added one by one, and each TwoSum keeps its rounding error in lo for the
    // last line. The product dk · Ln2Hi must be exact, because nothing would catch its error.
    const DD s1 = TwoSum(dk * Ln2Hi, t[1]);
    const DD s2 = TwoSum(s1.hi, rh);
    const DD s3 = TwoSum(s2.hi, -0.5 * sq.hi);
    // The terms small enough for plain double. The square of rh + r.lo brings in -rh · r.lo beside
    // the low half of rh², and the last product is r³ times the series.
    const double small = dk * Ln2Lo + t[2] + r.lo - 0.5 * sq.lo - rh * r.lo + rh * sq.hi * series;
    // The final TwoSum makes hi the rounded total, which Pow uses alone for its range test, and lo
    // what is left.
    return TwoSum(s3.hi, ((s1.lo + s2.lo) + s3.lo) + small);
}

// 0 when y is not an integer, 1 for an odd and 2 for an even integer.
int IntegerKind(double y)
{
    // The sign doesn't matter for being whole or odd, so -3 is treated as 3.
    const uint64 b = Bits(y) & ~SignBit;
    const int e = int(b >> 52) - 1023;
    if (b == 0)
        return 2;
    // A nonzero magnitude below 1, subnormals included, has no whole part.
    if (e < 0)
        return 0;
    // From 2^53 on, doubles are spaced at least 2 apart, so they are all even. Infinity also ends
    // here as even, which keeps Pow from giving it an odd power's sign.
    if (e > 52)
        return 2;
    const uint64 m = (b & 0x000FFFFFFFFFFFFFULL) | 0x0010000000000000ULL;
    // The number of bits of m below the units place. For 3, e = 1 and 51 bits are below: they are
    // zero and m >> 51 is 3, so odd. For 2.5, bit 50 is set, so it isn't whole.
    const int fracBits = 52 - e;
    if (fracBits > 0 && (m & ((uint64(1) << fracBits) - 1)) != 0)
        return 0;
    return ((m >> fracBits) & 1) != 0 ? 1 : 2;
}
} // namespace

double GMath::Exp(double x)
{
    // NaN must leave first: it fails every comparison below and would reach the int conversion in
    // ExpDD.
    if (IsNaN(x))
        return x + x;
    // The largest finite result is at about 709.7827. Between that and this limit ScaleDD
    // overflows to infinity by itself; the limit keeps its exponent at 1024 or less.
    if (x > 709.79)
        return Infinity;
    // Below about -745.13 the result is under half the smallest subnormal and rounds to zero.
    // ExpDD finds that itself down to this limit.
    if (x < -746.0)
        return 0.0;
    // So near 0 the sum already rounds to 1, and the reduction isn't needed.
    if (Abs(x) < 0x1p-54)
        return 1.0 + x;
    return ExpDD(x, 0.0);
}

double GMath::Log(double x)
{
    if (IsNaN(x))
        return x + x;
    // 0/0 gives the NaN of a domain error. -0 is not less than 0, so it goes on to the next test
    // and gives -infinity.
    if (x < 0.0)
        return (x - x) / (x - x);
    if (x == 0.0)
        return -Infinity;
    // Without this test LogDD would read the bits of infinity as the finite number 2^1024.
    if (x == Infinity)
        return x;
    const DD r = LogDD(x);
    return r.hi + r.lo;
}

// Computes e^(y · log|x|) and puts the sign back at the end. The logarithm and the product need
// double-double: near 700, half an ulp of the product is 2^-44, which the exponential would turn
// into an error of hundreds of ulps.
double GMath::Pow(double x, double y)
{
    // Stands before the NaN test because, as in the C library, these two cases give 1 even when
    // the other argument is NaN.
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (IsNaN(x) || IsNaN(y))
        return x + y;
    const double ax = Abs(x), ay = Abs(y);
    // Taken from the sign bit so that -0 counts as negative: Pow(-0.0, -3.0) is -infinity.
    const bool xNegative = (Bits(x) & SignBit) != 0;
    const int kind = IntegerKind(y);
    const bool negate = xNegative && kind == 1;
    if (ay == Infinity)
    {
        // x = 1 has already returned, so this is x = -1.
        if (ax == 1.0)
            return 1.0; // (-1)^±inf
        // Infinite when |x| > 1 and y is +infinity, or when |x| < 1 and y is -infinity; the two
        // other pairings give 0.
        return (ax > 1.0) == (y > 0) ? Infinity : 0.0;
    }
    // Must come before the domain error below: Pow(-infinity, 0.5) is +infinity, not NaN. It also
    // keeps these bases away from LogDD.
    if (ax == 0.0 || ax == Infinity)
    {
        // ±0 and ±inf: the magnitude is 0 or inf, the sign odd powers keep
        const bool large = (ax == 0.0) == (y < 0);
        const double v = large ? Infinity : 0.0;
        return negate ? -v : v;
    }
    // Here x is finite and nonzero, so x - x is 0 and the quotient is NaN.
    if (xNegative && kind == 0)
        return (x - x) / (x - x);
    const DD l = LogDD(ax);
    // A rounded product is enough to choose the branch. It also keeps an overflowing y · log|x|
    // out of TwoProd and holds ExpDD to its range. For x = -1 the logarithm is 0, so v is 0 and
    // the result is 1 before the sign.
    const double v = y * l.hi;
    double result;
    if (v > 709.79)
        result = Infinity;
    else if (v < -746.0)
        result = 0.0;
    else if (Abs(v) < 0x1p-60)
        result = 1.0 + v;
    else
    {
        // The exact product with l.hi, then the correction from l.lo. For Pow(2, 10) the sum is
        // 6.931..., which ExpDD splits into n = 640, so k = 10, i = 0 and r is next to 0, giving
        // 1024.
        DD w = TwoProd(y, l.hi);
        w.lo += y * l.lo;
        result = ExpDD(w.hi, w.lo);
    }
    // The logarithm was taken of |x|, so a negative base with an odd power gets its sign here:
    // Pow(-2, 3) is -8.
    return negate ? -result : result;
}

